/*
 * Watches the auth provider for a session ended by the service and offers the user a way back to
 * sign-in. ServerSignOutHost compares the reported address with the last one it saw, and a new one
 * queues an idle callback that starts showServerSignOutDialog. That coroutine builds the notice,
 * waits for the route's result and, on the sign-in answer, replaces the whole route stack with the
 * login screen. Both classes of code meet only through the NavigatorKey, which is looked up afresh
 * at each step because the navigator may not be mounted.
 */
#include "ui/screens/account/server_sign_out_notice.hpp"

#include <glibmm/main.h>
#include <gtkmm/label.h>

#include <exception>

#include "core/async.hpp"
#include "core/log.hpp"
#include "l10n/app_localizations.hpp"
#include "providers/auth_provider.hpp"
#include "screen_logic/routes/app_routes.hpp"
#include "themes/theme_css.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/base_dialog.hpp"

namespace lumarex::ui {
namespace {

// The route result that means "go to sign-in"; the other button closes with an empty result.
constexpr const char* kSignInAgain = "sign-in";

std::unique_ptr<Gtk::Widget> buildNotice(Route& route, Navigator& navigator, const NavigatorKey& key,
                                         std::string email) {
  LocaleScope& scope = navigator.root().localeScope();
  auto texts = [&scope]() -> const AppLocalizations& { return lookupAppLocalizations(scope.locale()); };

  auto* body = Gtk::manage(new Gtk::Label());
  body->set_name("server-sign-out-body");
  body->set_xalign(0);
  body->set_line_wrap(true);
  body->set_max_width_chars(48);
  body->get_style_context()->add_class(css_class::dialogContent);
  bindLabel(scope, *body, [texts, email] { return texts().serverSignOutBody(email); });

  Navigator* nav = &navigator;
  Route* self = &route;
  // The route may already be gone when a button fires, for instance on a second press, so it is
  // removed only while the navigator still holds it.
  auto close = [nav, self](RouteResult result) {
    if (nav->contains(self)) nav->removeRoute(*self, std::move(result));
  };
  auto* notNow = Gtk::manage(new BaseButton(
      scope, [texts] { return texts().serverSignOutNotNowAction(); }, BaseButtonTone::ghost,
      [close] { close(RouteResult()); }));
  notNow->set_name("server-sign-out-not-now");
  auto* signIn = Gtk::manage(new BaseButton(
      scope, [texts] { return texts().signInButton(); }, BaseButtonTone::primary,
      [close] { close(RouteResult(std::string(kSignInAgain))); }, "avatar-default-symbolic"));
  signIn->set_name("server-sign-out-sign-in");

  auto dialog = std::make_unique<BaseDialog>(
      key, scope, [texts] { return texts().serverSignOutTitle(); }, *body, std::vector<Gtk::Widget*>{notNow, signIn});
  dialog->set_name("server-sign-out-dialog");
  return dialog;
}

}  // namespace

Task<void> showServerSignOutDialog(NavigatorKey key, const AuthProvider& auth) {
  const std::optional<std::string> email = auth.sessionEndedByServerEmail();
  Navigator* navigator = key.navigator();
  if (!email || navigator == nullptr) co_return;
  const RouteResult result = co_await showDialog(
      key, [navigator, key, email = *email](Route& route) { return buildNotice(route, *navigator, key, email); });
  // A close without a string gives no value here, which differs from the constant and so ends the
  // flow.
  if (resultAs<std::string>(result) != kSignInAgain) co_return;
  // The navigator may have gone while the notice was open.
  navigator = key.navigator();
  if (navigator == nullptr) co_return;
  // The predicate refuses every route, so none stays beneath the login screen.
  co_await navigator->pushNamedAndRemoveUntil(RouteNames::login, [](const Route&) { return false; });
}

ServerSignOutHost::ServerSignOutHost(Gtk::Widget& child, NavigatorKey key, AuthProvider& auth)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), key_(std::move(key)), auth_(auth) {
  set_name("ServerSignOutHost");
  pack_start(child, true, true);
  child.show();
  // An address remembered from an earlier run is not news.
  seen_ = auth_.sessionEndedByServerEmail();
  auth_.signal_changed().connect(sigc::mem_fun(*this, &ServerSignOutHost::onSessionChanged));
}

// Remembering the value before the empty check lets a repeat count as new: A, then none, then A
// again shows the notice twice, while A followed by A shows it once.
void ServerSignOutHost::onSessionChanged() {
  const std::optional<std::string>& now = auth_.sessionEndedByServerEmail();
  if (now == seen_) return;
  seen_ = now;
  if (!now) return;
  // After the frame that the change is drawn in; the connection ends with
  // the host.
  Glib::signal_idle().connect(sigc::mem_fun(*this, &ServerSignOutHost::showNotice), Glib::PRIORITY_DEFAULT_IDLE);
}

// Returning false removes the idle source, so each queued call runs once.
bool ServerSignOutHost::showNotice() {
  if (key_.navigator() == nullptr) return false;
  // Runs to its end on its own: the notice belongs to the navigator and stays
  // open when this host goes.
  spawn(showServerSignOutDialog(key_, auth_), "The sign-out notice failed");
  return false;
}

}  // namespace lumarex::ui
