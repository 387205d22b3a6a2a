/*
 * Builds the modal form for an e-mail change and turns its outcome into an optional request. The
 * content widget keeps each field's text in a buffer of its own, and submitting packs those
 * buffers into an EmailChangeRequest that closes the route as its result. Cancelling closes the
 * same route with an empty result. The awaiting coroutine then unpacks whatever the route ended
 * with, so no request leaves the dialog any other way.
 */
#include "ui/screens/account/security/email_change_dialog.hpp"

#include <glibmm/ustring.h>
#include <gtkmm/box.h>

#include "core/trim_white_space.hpp"
#include "providers/settings/setting_codecs.hpp"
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

class EmailChangeContent : public Gtk::Box {
 public:
  EmailChangeContent(Route& route, Navigator& navigator, bool twoStepEnabled)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
        route_(&route),
        navigator_(&navigator),
        scope_(navigator.root().localeScope()) {
    set_name("email-change-content");
    get_style_context()->add_class(css_class::dialogContent);
    auto* hint = makeDialogText("email-change-hint");
    bindLabel(scope_, *hint, [this] { return texts().accountEmailChangeHint(); });
    pack_start(*hint, false, false);
    auto* email = Gtk::manage(new AppTextField(
        email_, scope_, [this] { return texts().accountEmailChangeNewLabel(); },
        AppTextFieldOptions{.keyboardType = Gtk::INPUT_PURPOSE_EMAIL, .autocorrect = false}));
    email->entry().set_name("email-change-new");
    pack_start(*email, false, false);
    AppTextFieldOptions passwordOptions{.obscureText = true};
    // Enter submits from the last field only: the password when no code is asked for, else the
    // code field below.
    if (!twoStepEnabled) passwordOptions.onSubmitted = [this] { submit(); };
    auto* password = Gtk::manage(new AppTextField(
        password_, scope_, [this] { return texts().accountEmailChangePasswordLabel(); }, passwordOptions));
    password->entry().set_name("email-change-password");
    pack_start(*password, false, false);
    if (twoStepEnabled) {
      auto* code = Gtk::manage(new AppTextField(
          code_, scope_, [this] { return texts().twoStepCodePromptLabel(); },
          AppTextFieldOptions{
              .keyboardType = Gtk::INPUT_PURPOSE_DIGITS, .autocorrect = false, .onSubmitted = [this] { submit(); }}));
      code->entry().set_name("email-change-code");
      pack_start(*code, false, false);
    }
    cancel_ = Gtk::manage(new BaseButton(
        scope_, [this] { return texts().cancelButton(); }, BaseButtonTone::secondary,
        [this] { close(RouteResult()); }));
    cancel_->set_name("email-change-cancel");
    submit_ = Gtk::manage(new BaseButton(
        scope_, [this] { return texts().accountEmailChangeSubmitAction(); }, BaseButtonTone::primary,
        [this] { submit(); }));
    submit_->set_name("email-change-submit");
    show_all();
  }
  // Empties the password buffer as the content goes; submit() has by then copied the text into the
  // result.
  ~EmailChangeContent() override { password_->set_text(""); }

  std::vector<Gtk::Widget*> actions() { return {cancel_, submit_}; }
  const AppLocalizations& texts() const { return catalogueOf(scope_); }
  LocaleScope& scope() { return scope_; }

 private:
  // Trims the address and the code, so a pasted " 123456 " is sent as "123456". The password stays
  // untouched, because spaces may belong to it. Empty fields are passed on as they are.
  void submit() {
    close(RouteResult(
        EmailChangeRequest{.email = std::string(trimWhiteSpace(email_->get_text().raw(), WhiteSpace::unicode)),
                           .password = password_->get_text(),
                           .code = std::string(trimWhiteSpace(code_->get_text().raw(), WhiteSpace::unicode))}));
  }
  // Removes the route only while the navigator still holds it, so a second press or a late Enter
  // after closing does nothing.
  void close(RouteResult result) {
    if (navigator_->contains(route_)) navigator_->removeRoute(*route_, std::move(result));
  }

  Route* route_;
  Navigator* navigator_;
  LocaleScope& scope_;
  Glib::RefPtr<Gtk::EntryBuffer> email_ = Gtk::EntryBuffer::create();
  Glib::RefPtr<Gtk::EntryBuffer> password_ = Gtk::EntryBuffer::create();
  // Exists even when no code field is shown, so submit() can read it and gets an empty code.
  Glib::RefPtr<Gtk::EntryBuffer> code_ = Gtk::EntryBuffer::create();
  BaseButton* cancel_ = nullptr;
  BaseButton* submit_ = nullptr;
};

}  // namespace

Task<std::optional<EmailChangeRequest>> showEmailChangeDialog(NavigatorKey key, bool twoStepEnabled) {
  Navigator* navigator = key.navigator();
  // Without a navigator there is nowhere to show the dialog, and the caller sees the same answer
  // as a cancel.
  if (navigator == nullptr) co_return std::nullopt;
  const RouteResult result =
      co_await showDialog(key, [navigator, twoStepEnabled](Route& route) -> std::unique_ptr<Gtk::Widget> {
        // Made before the dialog, which takes its scope, title text and buttons from it.
        auto* content = Gtk::manage(new EmailChangeContent(route, *navigator, twoStepEnabled));
        auto dialog = std::make_unique<BaseDialog>(
            navigator->key(), content->scope(), [content] { return content->texts().accountEmailChangeTitle(); },
            *content, content->actions());
        dialog->set_name("EmailChangeDialog");
        return dialog;
      });
  co_return resultAs<EmailChangeRequest>(result);
}

}  // namespace lumarex::ui
