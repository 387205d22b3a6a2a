/*
 * Puts a yes-or-no question on the navigator as a dialog and suspends the caller until its route
 * is gone. Both buttons remove the route with a bool as its result, and the coroutine turns that
 * result into the answer.
 */
#include "ui/screens/sharing/share_link/revoke_link_alert.hpp"

#include <gtkmm/label.h>

#include <memory>
#include <vector>

#include "l10n/app_localizations.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

Task<bool> confirmRevokeLink(NavigatorKey key) {
  Navigator* navigator = key.navigator();
  // With no navigator there is nobody to ask, which counts as a no.
  if (navigator == nullptr) co_return false;
  const RouteResult result = co_await showDialog(key, [navigator, key](Route& route) -> std::unique_ptr<Gtk::Widget> {
    LocaleScope& scope = navigator->root().localeScope();
    auto answer = [navigator, routePtr = &route](bool yes) {
      // The route is looked up by its address before it is used, so a click that arrives after the
      // route has gone does nothing.
      if (navigator->contains(routePtr)) navigator->removeRoute(*routePtr, RouteResult(yes));
    };
    auto* body = Gtk::manage(new Gtk::Label());
    body->set_name("share-link-revoke-body");
    body->set_use_markup(false);
    body->set_xalign(0);
    body->set_line_wrap(true);
    body->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    body->set_width_chars(30);
    body->set_max_width_chars(43);
    bindLabel(scope, *body, [&scope] { return catalogueOf(scope).shareLinkRevokeConfirmBody(); });
    body->show();
    auto* cancel = Gtk::manage(new BaseButton(
        scope, [&scope] { return catalogueOf(scope).cancelButton(); }, BaseButtonTone::secondary,
        [answer] { answer(false); }));
    cancel->set_name("share-link-revoke-cancel");
    auto* confirm = Gtk::manage(new BaseButton(
        scope, [&scope] { return catalogueOf(scope).shareLinkRevokeAction(); }, BaseButtonTone::danger,
        [answer] { answer(true); }));
    confirm->set_name("share-link-revoke-confirm");
    auto dialog = std::make_unique<BaseDialog>(
        key, scope, [&scope] { return catalogueOf(scope).shareLinkRevokeConfirmTitle(); }, *body,
        std::vector<Gtk::Widget*>{cancel, confirm});
    dialog->set_name("share-link-revoke-dialog");
    return dialog;
  });
  // A route closed without a bool result yields no value here, and so false: nothing is revoked
  // without an explicit yes.
  co_return resultAs<bool>(result).value_or(false);
}

}  // namespace lumarex::ui
