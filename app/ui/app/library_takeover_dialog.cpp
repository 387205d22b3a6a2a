/*
 * Asks a yes-or-no question in a dialog and returns the answer from a coroutine.
 * confirmLibraryTakeoverDialog() waits on showDialog(), which gets its content from buildDialog().
 * Each button removes the dialog's route with a bool as its result, and that result is what the
 * waiting coroutine receives. Only the delete button produces true, so every other ending leaves
 * the library alone.
 */
#include "ui/app/library_takeover_dialog.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "l10n/app_localizations.hpp"
#include "themes/theme_css.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {
namespace {

std::unique_ptr<Gtk::Widget> buildDialog(Route& route, Navigator& navigator, bool leftBySessionEnd) {
  LocaleScope& scope = navigator.root().localeScope();
  // Looks up the locale at each call instead of once, so the labels bound through it can change
  // language while the dialog is open.
  auto texts = [&scope]() -> const AppLocalizations& { return lookupAppLocalizations(scope.locale()); };

  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  box->set_name("library-takeover-dialog");
  box->get_style_context()->add_class(css_class::dialog);
  // At least 420 pixels wide; -1 leaves the height to the content.
  box->set_size_request(420, -1);
  box->set_border_width(24);

  auto* title = Gtk::manage(new Gtk::Label());
  title->set_name("library-takeover-title");
  title->set_xalign(0);
  title->set_line_wrap(true);
  title->get_style_context()->add_class(css_class::dialogTitle);
  bindLabel(scope, *title, [texts] { return texts().libraryTakeoverTitle(); });

  auto* body = Gtk::manage(new Gtk::Label());
  body->set_name("library-takeover-body");
  body->set_xalign(0);
  body->set_line_wrap(true);
  body->set_max_width_chars(52);
  body->get_style_context()->add_class(css_class::dialogContent);
  // The flag is captured by value because the binding is used after this function has returned.
  bindLabel(scope, *body, [texts, leftBySessionEnd] {
    return leftBySessionEnd ? texts().libraryTakeoverBodySessionEnded() : texts().libraryTakeoverBody();
  });

  auto* actions = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  actions->set_halign(Gtk::ALIGN_END);
  auto* cancel = Gtk::manage(new Gtk::Button());
  cancel->set_name("library-takeover-cancel");
  cancel->get_style_context()->add_class(css_class::textButton);
  bindButtonLabel(scope, *cancel, [texts] { return texts().libraryTakeoverCancelAction(); });
  auto* remove = Gtk::manage(new Gtk::Button());
  remove->set_name("library-takeover-delete");
  remove->get_style_context()->add_class(css_class::textButton);
  remove->get_style_context()->add_class(css_class::dangerButton);
  bindButtonLabel(scope, *remove, [texts] { return texts().libraryTakeoverDeleteAction(); });
  Navigator* nav = &navigator;
  Route* self = &route;
  cancel->signal_clicked().connect([nav, self] {
    // The pointer is followed only once the navigator confirms that it still has the route. A
    // click that arrives after the route has gone, for instance after Escape, therefore does
    // nothing.
    if (nav->contains(self)) nav->removeRoute(*self, RouteResult(false));
  });
  remove->signal_clicked().connect([nav, self] {
    if (nav->contains(self)) nav->removeRoute(*self, RouteResult(true));
  });
  actions->pack_start(*cancel, false, false);
  actions->pack_start(*remove, false, false);

  box->pack_start(*title, false, false);
  box->pack_start(*body, false, false);
  box->pack_start(*actions, false, false);
  box->show_all();
  return box;
}

}  // namespace

Task<bool> confirmLibraryTakeoverDialog(NavigatorKey key, bool leftBySessionEnd) {
  Navigator* navigator = key.navigator();
  // With no navigator there is nobody to ask, and the answer must be the one that deletes nothing.
  if (navigator == nullptr) co_return false;
  RouteResult result = co_await showDialog(
      key, [navigator, leftBySessionEnd](Route& route) { return buildDialog(route, *navigator, leftBySessionEnd); });
  // A route that closes without a bool result yields an empty optional, which counts as a refusal.
  co_return resultAs<bool>(result).value_or(false);
}

}  // namespace lumarex::ui
