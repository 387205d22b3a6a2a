/*
 * Sets a new password with the address and token of a reset link, then leads to a fresh sign-in
 * screen. handleReset checks the two entries on the device, sends the request and gets any failure
 * back as a value, which codeRequest then examines. If the service asks for a 2-step code,
 * needsCode_ goes up and the hidden code box appears; the user's next press sends the entries
 * again with the code added. Other failures go to the form unchanged. The secrets stay in members
 * until the destructor empties the entries and wipes the link.
 */
#include "ui/screens/auth/reset_password_view.hpp"

#include <openssl/crypto.h>

#include <exception>
#include <optional>

#include "core/failure_of.hpp"
#include "core/trim_white_space.hpp"
#include "providers/auth_provider.hpp"
#include "providers/settings/setting_codecs.hpp"
#include "screen_logic/account/password_rule.hpp"
#include "services/api/api_exception.hpp"
#include "ui/screens/auth/auth_form_panel.hpp"
#include "ui/screens/auth/auth_page_layouts.hpp"

namespace lumarex::ui {

namespace {

constexpr int kUnprocessable = 422;

// The service's refusal that asks for a 2-step code, with the words it
// gave for the code; none for every other failure.
std::optional<std::string> codeRequest(const std::exception_ptr& failure) {
  // An exception_ptr can only be looked into by throwing it again. It must not be null here, which
  // handleReset makes sure of by leaving on success first.
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& error) {
    // The status is tested before the fields, so an error on "code" under another status is not
    // taken for a request to enter one.
    if (error.statusCode() != kUnprocessable) return std::nullopt;
    for (const auto& [field, texts] : error.fieldErrors()) {
      // For a 422, "code" with the texts "Enter your code" and "Required" gives "Enter your code",
      // and "code" with no texts gives the general message. A 422 that names only "password" runs
      // through the loop and returns nothing.
      if (field == "code") return texts.empty() ? error.primaryMessage() : texts.front();
    }
  } catch (...) {
  }
  return std::nullopt;
}

void cleanse(std::string& secret) {
  // The bytes are overwritten before clear(), which by itself only sets the length to zero and can
  // leave them in memory. Cleared first, the size would be 0 and nothing would be overwritten.
  // OPENSSL_cleanse is used since a compiler may drop a plain memset on memory that is not read
  // again.
  OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

}  // namespace

// link_ takes over the link, so address and token have one owner that the destructor can wipe.
// services_ has to be ready before state_, which takes its key.
ResetPasswordView::ResetPasswordView(LocaleScope& scope, AuthScreenServices services, PasswordResetLink link)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      services_(std::move(services)),
      state_(scope, services_.key),
      link_(std::move(link)),
      password_(Gtk::EntryBuffer::create()),
      confirmation_(Gtk::EntryBuffer::create()),
      code_(Gtk::EntryBuffer::create()),
      passwordField_(
          password_, scope, [this] { return state_.texts().resetPasswordNewPasswordLabel(); },
          AppTextFieldOptions{.obscureText = true, .autocorrect = false}),
      confirmationField_(
          confirmation_, scope, [this] { return state_.texts().passwordConfirmationLabel(); },
          AppTextFieldOptions{.obscureText = true, .autocorrect = false}),
      codeField_(
          code_, scope, [this] { return state_.texts().twoStepCodePromptLabel(); },
          AppTextFieldOptions{.keyboardType = Gtk::INPUT_PURPOSE_FREE_FORM, .autocorrect = false}),
      reset_(
          scope, [this] { return state_.texts().resetPasswordButton(); }, BaseButtonTone::primary,
          [this] { tasks_.start(handleReset(), "Setting a new password failed"); }, "view-refresh-symbolic", true),
      back_(
          scope, [this] { return state_.texts().backButtonLabel(); }, BaseButtonTone::ghost, [this] { openLogin(); },
          {}, true),
      frame_(scope, form_, AuthPagePair::of<RecoveryViewLandscape, RecoveryViewPortrait>()) {
  set_name("ResetPasswordView");
  styleAuthHeading(heading_, subtitle_);
  bindLabel(scope, heading_, [this] { return state_.texts().resetPasswordTitle(); });
  // Reads the address from link_ on each call instead of capturing a copy, which the wipe in the
  // destructor would not reach.
  bindLabel(scope, subtitle_, [this] { return state_.texts().resetPasswordSubtitle(link_.email); });
  passwordField_.set_name("resetPasswordNewPasswordLabel");
  confirmationField_.set_name("passwordConfirmationLabel");
  codeField_.set_name("twoStepCodePromptLabel");
  passwordHint_.set_name("newPasswordRequirementsHint");
  styleAuthHint(passwordHint_);
  bindLabel(scope, passwordHint_,
            [this] { return state_.texts().newPasswordRequirementsHint(kMinNewPasswordCodePoints); });
  codeHint_.set_name("twoStepCodeOrRecoveryHint");
  styleAuthHint(codeHint_);
  bindLabel(scope, codeHint_, [this] { return state_.texts().twoStepCodeOrRecoveryHint(); });
  reset_.set_name("resetPasswordButton");
  shrinkIconButtonLabel(reset_);
  back_.set_name("backButtonLabel");
  // Enter moves on to the next field; nothing submits.
  passwordField_.entry().signal_activate().connect([this] { confirmationField_.entry().grab_focus(); });
  confirmationField_.entry().signal_activate().connect([this] {
    // Until the service asks for a code the field sits in a hidden box, so Enter leaves the focus
    // where it is.
    if (needsCode_) codeField_.entry().grab_focus();
  });

  form_.set_name("ResetPasswordForm");
  form_.pack_start(heading_, false, false);
  form_.pack_start(subtitle_, false, false);
  form_.pack_start(state_.progressBar(), false, false);
  auto* passwordBox = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  passwordBox->pack_start(passwordField_, false, false);
  passwordBox->pack_start(passwordHint_, false, false);
  form_.pack_start(*passwordBox, false, false);
  form_.pack_start(confirmationField_, false, false);
  codeBox_.set_name("resetPasswordCodeBox");
  codeBox_.pack_start(codeField_, false, false);
  codeBox_.pack_start(codeHint_, false, false);
  // form_.show_all() passes over this box together with what is inside it, so the form opens
  // without the code field.
  codeBox_.set_no_show_all(true);
  // Shown by hand because show_all() will not reach them. A single codeBox_.show() in handleReset
  // is then enough to bring up field and hint together.
  codeField_.show_all();
  codeHint_.show();
  form_.pack_start(codeBox_, false, false);
  form_.pack_start(state_.errorLine(), false, false);
  form_.pack_start(reset_, false, false);
  form_.pack_start(back_, false, false);
  for (Gtk::Widget* control : std::initializer_list<Gtk::Widget*>{&reset_, &back_}) state_.guard(*control);
  form_.show_all();
  pack_start(frame_, true, true);
  frame_.show();
}

ResetPasswordView::~ResetPasswordView() {
  // The entry buffers are emptied through their own interface; the link's strings belong to this
  // object and can be overwritten in place.
  password_->set_text("");
  confirmation_->set_text("");
  code_->set_text("");
  cleanse(link_.token);
  cleanse(link_.email);
}

Task<void> ResetPasswordView::handleReset() {
  if (state_.busy()) co_return;
  // Neither entry is trimmed, so a space at the end of just one of them counts as a mismatch.
  const std::string password = password_->get_text().raw();
  const std::string confirmation = confirmation_->get_text().raw();
  // Checked on the device in this order, before anything is sent.
  if (password != confirmation) {
    // Two different entries that are both too short report the mismatch, not the length.
    state_.setError(state_.texts().resetPasswordMismatchMessage());
    co_return;
  }
  if (!isLongEnoughNewPassword(password)) {
    state_.setError(state_.texts().newPasswordTooShortMessage(kMinNewPasswordCodePoints));
    co_return;
  }
  AuthProvider& auth = services_.auth;
  std::optional<std::string> code;
  // "  123 456 " is sent as "123 456": only the ends are trimmed. A field left blank sends no code
  // at all rather than an empty one.
  if (needsCode_) {
    std::string typed(trimWhiteSpace(code_->get_text().raw(), WhiteSpace::unicode));
    if (!typed.empty()) code = std::move(typed);
  }
  // Raised after the local checks, so their early returns leave no busy flag behind.
  state_.setBusy(true);
  state_.setError({});
  // A null result means success. The link's address and token are passed without being moved from,
  // since a refused attempt can be followed by another; the code can be moved because each press
  // reads the field anew.
  const std::exception_ptr failure =
      co_await failureOf(auth.resetPassword(std::move(code), link_.email, password, confirmation, link_.token));
  if (!failure) {
    // No session starts: the user signs in with the new password.
    state_.setBusy(false);
    state_.announce(state_.texts().resetPasswordSuccessMessage());
    // Nothing of this screen is used after this call, so the path does not depend on the screen
    // outliving the navigation.
    startOverAtSignIn(services_.key);
    co_return;
  }
  // May run more than once: a later answer about the code finds the box already open and just
  // replaces the message. The typed passwords stay in place for the next press.
  if (auto asked = codeRequest(failure)) {
    needsCode_ = true;
    codeBox_.show();
    state_.setError(std::move(*asked));
  } else {
    state_.fail(failure);
  }
  // Both kinds of failure end here with the form usable again; the success path has cleared the
  // flag itself.
  state_.setBusy(false);
}

void ResetPasswordView::openLogin() {
  // Always a fresh sign-in screen: nothing lies beneath a link's screen.
  if (!state_.busy()) startOverAtSignIn(services_.key);
}

}  // namespace lumarex::ui
