/*
 * Builds a dialog with one text field and hands the typed text back to the coroutine that opened
 * it. Enter in the field and the confirm button both close the route with the buffer's text, while
 * cancel closes it with an empty result. askForCode awaits that result and turns it into an
 * optional string. The text is not trimmed or checked here, so the caller has to deal with
 * whatever was typed.
 */
#include "ui/screens/account/two_factor/code_prompt_dialog.hpp"

#include <gtkmm/box.h>

#include "themes/theme_css.hpp"
#include "ui/screens/account/two_factor/sensitive_view.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/app_text_field.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {
namespace {

// The dialog's body, which also creates the two action buttons. They are not packed here:
// actions() passes them to the BaseDialog built around this content, and their callbacks point
// back to this object.
class CodePromptContent : public Gtk::Box {
 public:
  CodePromptContent(Route& route, Navigator& navigator, const std::optional<std::string>& message,
                    const std::optional<std::string>& confirmLabel)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
        route_(&route),
        navigator_(&navigator),
        scope_(navigator.root().localeScope()) {
    set_name("code-prompt-content");
    get_style_context()->add_class(css_class::dialogContent);
    if (message) {
      auto* text = makeDialogText("code-prompt-message");
      text->set_text(*message);
      pack_start(*text, false, false);
    }
    auto* field = Gtk::manage(new AppTextField(
        code_, scope_, [this] { return texts().twoStepCodePromptLabel(); },
        AppTextFieldOptions{.keyboardType = Gtk::INPUT_PURPOSE_FREE_FORM, .autocorrect = false, .onSubmitted = [this] {
                              close(RouteResult(code_->get_text().raw()));
                            }}));
    field->entry().set_name("code-prompt-code");
    pack_start(*field, false, false);
    auto* hint = makeDialogText("code-prompt-hint", css_class::muted);
    hint->get_style_context()->add_class(textRoleClass("bodySmall"));
    bindLabel(scope_, *hint, [this] { return texts().twoStepCodeOrRecoveryHint(); });
    pack_start(*hint, false, false);

    cancel_ = Gtk::manage(new BaseButton(
        scope_, [this] { return texts().cancelButton(); }, BaseButtonTone::secondary,
        [this] { close(RouteResult()); }));
    cancel_->set_name("code-prompt-cancel");
    // confirmLabel is captured by value because the label callback can run again after the
    // constructor's reference has ended. Without one, the catalogue's text is used.
    confirm_ = Gtk::manage(new BaseButton(
        scope_, [this, confirmLabel] { return confirmLabel ? *confirmLabel : texts().twoStepChallengeConfirmAction(); },
        BaseButtonTone::primary, [this] { close(RouteResult(code_->get_text().raw())); }));
    confirm_->set_name("code-prompt-confirm");
    show_all();
  }
  // Empties the entry buffer as the dialog goes. The result is unaffected, since close() was given
  // its own string.
  ~CodePromptContent() override { code_->set_text(""); }

  std::vector<Gtk::Widget*> actions() { return {cancel_, confirm_}; }
  const AppLocalizations& texts() const { return catalogueOf(scope_); }
  LocaleScope& scope() { return scope_; }

 private:
  // Enter and a button press can both arrive; the second finds the route gone and does nothing.
  void close(RouteResult result) {
    if (navigator_->contains(route_)) navigator_->removeRoute(*route_, std::move(result));
  }

  Route* route_;
  Navigator* navigator_;
  LocaleScope& scope_;
  Glib::RefPtr<Gtk::EntryBuffer> code_ = Gtk::EntryBuffer::create();
  BaseButton* cancel_ = nullptr;
  BaseButton* confirm_ = nullptr;
};

}  // namespace

// The strings are taken by value because the coroutine suspends while the dialog is open, and
// references to a caller's temporaries might not last that long.
Task<std::optional<std::string>> askForCode(NavigatorKey key, std::string title, std::optional<std::string> message,
                                            std::optional<std::string> confirmLabel) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return std::nullopt;
  const RouteResult result =
      co_await showDialog(key, [navigator, title, message, confirmLabel](Route& route) -> std::unique_ptr<Gtk::Widget> {
        auto* content = Gtk::manage(new CodePromptContent(route, *navigator, message, confirmLabel));
        auto dialog = std::make_unique<BaseDialog>(
            navigator->key(), content->scope(), [title] { return title; }, *content, content->actions());
        dialog->set_name("CodePromptDialog");
        return dialog;
      });
  // Confirming an empty field returns an empty string, whereas cancelling returns none, so callers
  // can tell the two apart.
  co_return resultAs<std::string>(result);
}

}  // namespace lumarex::ui
