/*
 * Asks a question with two buttons and waits for the answer. The builder makes the widgets, and
 * either button removes the route with a bool as its result. The coroutine resumes with that
 * result and unpacks it.
 */
#include "ui/features/media_actions/media_action_dialogs.hpp"

#include <gtkmm/label.h>

#include "themes/theme_css.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

Task<std::optional<bool>> askWithDialog(NavigatorKey key, CatalogueText title, CatalogueText body, CatalogueText cancel,
                                        CatalogueText confirm, BaseButtonTone cancelTone, BaseButtonTone confirmTone,
                                        std::string name) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return std::nullopt;
  auto build = [=](Route& route) -> std::unique_ptr<Gtk::Widget> {
    LocaleScope& scope = navigator->root().localeScope();
    // Turns a catalogue text into a function without parameters that looks the catalogue up at
    // each call, so a bound label follows a change of language. The text is copied in because the
    // returned function outlives this call.
    auto text = [&scope](const CatalogueText& of) { return [&scope, of] { return of(catalogueOf(scope)); }; };
    auto* label = Gtk::manage(new Gtk::Label());
    label->set_name(name + "-body");
    label->set_xalign(0);
    label->set_line_wrap(true);
    label->set_max_width_chars(48);
    label->get_style_context()->add_class(css_class::dialogContent);
    // File names are the user's: plain text, never markup.
    bindLabel(scope, *label, text(body));
    Route* self = &route;
    auto close = [navigator, self](bool answer) {
      // The route may already be gone, through a second click or a dismissal, so it is removed
      // only while the navigator still holds it.
      if (navigator->contains(self)) navigator->removeRoute(*self, RouteResult(answer));
    };
    auto* no = Gtk::manage(new BaseButton(scope, text(cancel), cancelTone, [close] { close(false); }));
    no->set_name(name + "-cancel");
    auto* yes = Gtk::manage(new BaseButton(scope, text(confirm), confirmTone, [close] { close(true); }));
    yes->set_name(name + "-confirm");
    auto dialog = std::make_unique<BaseDialog>(key, scope, text(title), *label, std::vector<Gtk::Widget*>{no, yes});
    dialog->set_name(name);
    return dialog;
  };
  const RouteResult result = co_await showDialog(key, build);
  co_return resultAs<bool>(result);
}

}  // namespace lumarex::ui
