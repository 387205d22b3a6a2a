/*
 * Asks the user yes-or-no questions in dialogs and returns each answer as an awaited bool. Both
 * public functions pass a builder to ask, which finds the navigator, shows a route, calls the
 * builder with the navigator's locale scope and wires two buttons to the result. Each button
 * removes the route with its own answer, and that resumes the waiting coroutine. Texts are bound
 * to the locale scope, apart from the fingerprint, which reads the same in every language.
 */
#include "ui/features/storage/own_storage_dialogs.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <pango/pango.h>

#include <memory>
#include <vector>

#include "themes/theme_css.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {
namespace {

// The body measures itself before it knows its width, so each label's
// widest line is kept to about the width it gets in the dialog.
constexpr int kTextChars = 43;

// Texts of the server and of the user never go through markup.
Gtk::Label* plainLabel(const std::string& name) {
  auto* label = Gtk::manage(new Gtk::Label());
  label->set_name(name);
  label->set_use_markup(false);
  label->set_line_wrap(true);
  // Allows a break inside a word, so a host name or fingerprint without spaces can still wrap.
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_xalign(0);
  // Asks for room for 30 characters, while the cap of 43 on the next line makes a longer text wrap
  // instead of widening the dialog.
  label->set_width_chars(30);
  label->set_max_width_chars(kTextChars);
  return label;
}

void styleFingerprint(Gtk::Label& label) {
  label.set_selectable(true);
  // Selectable by the pointer, but not the first stop of the keyboard
  // focus, which would select the whole line on opening.
  label.set_can_focus(false);
  // Attributes set the font without markup, so the fingerprint is never parsed. The list takes
  // over each inserted attribute and the label keeps its own reference to the list, so only the
  // reference made here is dropped at the end.
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_family_new("monospace"));
  pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_SEMIBOLD));
  gtk_label_set_attributes(label.gobj(), attributes);
  pango_attr_list_unref(attributes);
}

void styleSmallMuted(Gtk::Label& label) {
  auto style = label.get_style_context();
  style->add_class(css_class::muted);
  style->add_class(textRoleClass("bodySmall"));
}

// A dialog the user must answer: Cancel gives false, the action true; the
// close icon gives no answer, and a click outside or Escape does nothing.
struct Question {
  std::string name;
  TextSource title;
  // Must be set by the builder, since ask dereferences it. Both builders here supply a managed
  // widget, so its container owns it.
  Gtk::Widget* content = nullptr;
  TextSource action;
  BaseButtonTone actionTone = BaseButtonTone::primary;
  std::string actionName;
};

using QuestionBuilder = std::function<Question(LocaleScope& scope)>;

// The builder runs only once the route is being built, so it can rely on a navigator and a locale
// scope being there.
Task<bool> ask(NavigatorKey key, QuestionBuilder build) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return false;
  const RouteResult result = co_await showDialog(
      key,
      [=](Route& route) -> std::unique_ptr<Gtk::Widget> {
        LocaleScope& scope = navigator->root().localeScope();
        auto close = [navigator, routePtr = &route](bool answer) {
          // The route may already be gone when a button is clicked again. The check compares
          // addresses only and turns such a click into a no-op instead of a second removal.
          if (navigator->contains(routePtr)) navigator->removeRoute(*routePtr, RouteResult(answer));
        };
        Question question = build(scope);
        auto* cancel = Gtk::manage(new BaseButton(
            scope, [&scope] { return catalogueOf(scope).cancelButton(); }, BaseButtonTone::secondary,
            [close] { close(false); }));
        cancel->set_name(question.name + "-cancel");
        auto* action =
            Gtk::manage(new BaseButton(scope, question.action, question.actionTone, [close] { close(true); }));
        action->set_name(question.actionName);
        auto dialog = std::make_unique<BaseDialog>(key, scope, question.title, *question.content,
                                                   std::vector<Gtk::Widget*>{cancel, action});
        dialog->set_name(question.name);
        return dialog;
      },
      /*dismissible=*/false);
  // A result that holds no bool, as when the route ends without either button, counts as a
  // refusal.
  co_return resultAs<bool>(result).value_or(false);
}

}  // namespace

Task<bool> confirmHostKey(NavigatorKey key, std::string fingerprint, std::string host,
                          std::optional<std::string> knownFingerprint) {
  // The comparison is of exact strings. With "A" known and "A" offered there is no dialog; with
  // "B" known and "A" offered, changed becomes true and the warning texts are used; with nothing
  // known, changed is false and the first-use texts are used.
  if (knownFingerprint && *knownFingerprint == fingerprint) co_return true;
  const bool changed = knownFingerprint.has_value();
  co_return co_await ask(key, [=](LocaleScope& scope) {
    auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
    column->set_name("own-storage-host-key-body");
    auto* message = plainLabel("own-storage-host-key-message");
    // The host and the flag are copied because this closure can outlive the builder call. The
    // scope is held by reference and must outlive the label.
    bindLabel(scope, *message, [&scope, host, changed] {
      const AppLocalizations& texts = catalogueOf(scope);
      return changed ? texts.ownStorageHostKeyChangedMessage(host) : texts.ownStorageHostKeyMessage(host);
    });
    auto* shown = plainLabel("own-storage-host-key-fingerprint");
    shown->set_text(fingerprint);
    styleFingerprint(*shown);
    auto* hint = plainLabel("own-storage-host-key-hint");
    bindLabel(scope, *hint, [&scope] { return catalogueOf(scope).ownStorageHostKeyCompareHint(); });
    styleSmallMuted(*hint);
    for (Gtk::Label* label : {message, shown, hint}) column->pack_start(*label, false, false);
    // GTK 3 widgets start hidden, so the column is shown together with its labels before it is
    // handed over.
    column->show_all();
    return Question{
        .name = "own-storage-host-key-dialog",
        .title =
            [&scope, changed] {
              const AppLocalizations& texts = catalogueOf(scope);
              return changed ? texts.ownStorageHostKeyChangedTitle() : texts.ownStorageHostKeyTitle();
            },
        .content = column,
        .action = [&scope] { return catalogueOf(scope).ownStorageHostKeyTrustAction(); },
        .actionTone = changed ? BaseButtonTone::danger : BaseButtonTone::primary,
        .actionName = "own-storage-host-key-trust",
    };
  });
}

// Nothing is compared beforehand, so each call with a navigator asks. The body is a single label,
// for which show() is enough.
Task<bool> confirmNewLocation(NavigatorKey key) {
  co_return co_await ask(key, [](LocaleScope& scope) {
    auto* message = plainLabel("own-storage-new-location-message");
    bindLabel(scope, *message, [&scope] { return catalogueOf(scope).ownStorageNewLocationMessage(); });
    message->show();
    return Question{
        .name = "own-storage-new-location-dialog",
        .title = [&scope] { return catalogueOf(scope).ownStorageNewLocationTitle(); },
        .content = message,
        .action = [&scope] { return catalogueOf(scope).ownStorageNewLocationAction(); },
        .actionTone = BaseButtonTone::danger,
        .actionName = "own-storage-new-location-upload",
    };
  });
}

}  // namespace lumarex::ui
