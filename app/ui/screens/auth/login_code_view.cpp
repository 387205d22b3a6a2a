/*
 * Builds the form for an e-mailed code and runs its two requests, sending a code and checking one.
 * The mode and the flag for a sent code together decide the button's text and icon, the subtitle
 * and which parts show; refresh() applies them again after a code goes out. The primary button
 * sends first and checks afterwards, while the resend button goes straight to sending. A checked
 * code leads to the second step if the result asks for one, else onward as signed in. Both
 * requests set the shared busy state on entry and clear it at their end.
 */
#include "ui/screens/auth/login_code_view.hpp"

#include <exception>

#include "core/trim_white_space.hpp"
#include "providers/auth_provider.hpp"
#include "providers/settings/setting_codecs.hpp"
#include "screen_logic/routes/app_routes.hpp"
#include "ui/screens/account/post_sign_in.hpp"
#include "ui/screens/auth/auth_form_panel.hpp"
#include "ui/screens/auth/auth_page_layouts.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex::ui {

namespace {

constexpr const char* kDeviceName = "linux";
// These three serve both as the primary button's widget name and as the key textOf turns into its
// words, so a new key needs a branch there too.
constexpr const char* kSend = "sendAuthCodeButton";
constexpr const char* kValidate = "validateAuthCodeButton";
constexpr const char* kConfirm = "twoStepChallengeConfirmAction";

// Compares the characters, not the pointers, as `key` is a std::string. Whatever is neither of the
// first two keys gets the confirm text.
std::string textOf(const AppLocalizations& texts, const std::string& key) {
  if (key == kSend) return texts.sendAuthCodeButton();
  if (key == kValidate) return texts.validateAuthCodeButton();
  return texts.twoStepChallengeConfirmAction();
}

}  // namespace

// `services_` is declared before `state_`, so its key can be read here after `services` was moved
// from. The mode and the sent flag also come before the buttons, whose text callbacks read them
// through primaryKey().
LoginCodeView::LoginCodeView(LocaleScope& scope, AuthScreenServices services,
                             std::optional<LoginCodeArguments> arguments)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      services_(std::move(services)),
      state_(scope, services_.key),
      email_(Gtk::EntryBuffer::create()),
      code_(Gtk::EntryBuffer::create()),
      emailField_(
          email_, scope, [this] { return state_.texts().emailLabel(); },
          AppTextFieldOptions{.keyboardType = Gtk::INPUT_PURPOSE_EMAIL, .autocorrect = true}),
      codeField_(
          code_, scope, [this] { return state_.texts().authCodeLabel(); },
          AppTextFieldOptions{.keyboardType = Gtk::INPUT_PURPOSE_NUMBER, .autocorrect = false}),
      primary_(
          scope, [this] { return textOf(state_.texts(), primaryKey()); }, BaseButtonTone::primary,
          [this] { handlePrimaryAction(); }, "mail-send-symbolic", true),
      resend_(
          scope, [this] { return state_.texts().accountDeletionResendAction(); }, BaseButtonTone::secondary,
          [this] { tasks_.start(handleSendCode(), "Sending a code failed"); }, {}, true),
      back_(
          scope, [this] { return state_.texts().backButtonLabel(); }, BaseButtonTone::ghost, [this] { openLogin(); },
          {}, true),
      frame_(scope, form_, AuthPagePair::of<LoginCodeViewLandscape, LoginCodeViewPortrait>()) {
  set_name("LoginCodeView");
  // Read once: later changes of the route's arguments do not change the mode.
  if (arguments) {
    mode_ = arguments->mode;
    email_->set_text(arguments->email);
    // Outside the sign-in mode the code went out before the screen opened.
    codeSent_ = mode_ != LoginCodeMode::signIn;
  }

  styleAuthHeading(heading_, subtitle_);
  bindLabel(scope, heading_, [this] {
    return mode_ == LoginCodeMode::signIn ? state_.texts().loginCodeTitle() : state_.texts().confirmEmailTitle();
  });
  bindLabel(scope, subtitle_, [this] { return subtitleText(); });
  // Two of the subtitles contain the address, so each edit of the field rebuilds the text. In the
  // sign-in mode the result stays the same while typing.
  email_->signal_inserted_text().connect([this](guint, const gchar*, guint) { subtitle_.set_text(subtitleText()); });
  email_->signal_deleted_text().connect([this](guint, guint) { subtitle_.set_text(subtitleText()); });

  emailField_.set_name("emailLabel");
  codeField_.set_name("authCodeLabel");
  // Keeps show_all() below from revealing the field; refresh() alone decides whether it shows. The
  // resend button is set up the same way.
  codeField_.set_no_show_all(true);
  // Enter goes on to the code when there is one to type; nothing submits.
  emailField_.entry().signal_activate().connect([this] {
    if (codeSent_) codeField_.entry().grab_focus();
  });
  resend_.set_name("accountDeletionResendAction");
  resend_.set_no_show_all(true);
  back_.set_name("backButtonLabel");

  form_.set_name("LoginCodeForm");
  form_.pack_start(heading_, false, false);
  form_.pack_start(subtitle_, false, false);
  form_.pack_start(state_.progressBar(), false, false);
  form_.pack_start(emailField_, false, false);
  form_.pack_start(codeField_, false, false);
  form_.pack_start(state_.errorLine(), false, false);
  form_.pack_start(state_.infoLine(), false, false);
  form_.pack_start(primary_, false, false);
  form_.pack_start(resend_, false, false);
  form_.pack_start(back_, false, false);
  // The two text fields are not guarded and can still be edited during a request, which is why the
  // handlers work on copies of what was typed.
  for (Gtk::Widget* control : std::initializer_list<Gtk::Widget*>{&primary_, &resend_, &back_}) state_.guard(*control);
  form_.show_all();
  // Comes after show_all() and sets the first visibility, name, text and icon from the mode read
  // above.
  refresh();
  pack_start(frame_, true, true);
  frame_.show();
}

LoginCodeView::~LoginCodeView() {
  // The typed code is wiped from its buffer when the screen goes.
  code_->set_text("");
}

// In the sign-in mode the key moves from send to validate once a code went out. In the other two
// modes it is confirm throughout.
std::string LoginCodeView::primaryKey() const {
  if (mode_ != LoginCodeMode::signIn) return kConfirm;
  return codeSent_ ? kValidate : kSend;
}

std::string LoginCodeView::subtitleText() const {
  const AppLocalizations& texts = state_.texts();
  const std::string email(trimWhiteSpace(email_->get_text().raw(), WhiteSpace::unicode));
  switch (mode_) {
    case LoginCodeMode::afterPassword:
      return texts.loginCodeAfterPasswordSubtitle(email);
    case LoginCodeMode::registration:
      return texts.loginCodeRegistrationSubtitle(email);
    case LoginCodeMode::signIn:
      break;
  }
  return codeSent_ ? texts.loginCodeValidateSubtitle() : texts.loginCodeSubtitle();
}

// Must run after each change of `codeSent_`. The label is set here directly because the key behind
// it can change without a change of language. The resend button depends on the mode alone, so
// signing in with a code never shows it.
void LoginCodeView::refresh() {
  subtitle_.set_text(subtitleText());
  codeField_.set_visible(codeSent_);
  resend_.set_visible(mode_ != LoginCodeMode::signIn);
  primary_.set_name(primaryKey());
  primary_.set_label(textOf(state_.texts(), primaryKey()));
  primary_.set_image_from_icon_name(codeSent_ ? "object-select-symbolic" : "mail-send-symbolic", Gtk::ICON_SIZE_BUTTON);
}

void LoginCodeView::handlePrimaryAction() {
  // The auth provider finishes its request even when the screen goes first.
  if (codeSent_) {
    tasks_.start(handleValidateCode(), "Checking the code failed");
  } else {
    tasks_.start(handleSendCode(), "Sending a code failed");
  }
}

// Serves the primary button before a code went out and the resend button after. Nothing suspends
// between the busy check and setBusy(true), so a second press on the UI loop returns at once and
// leaves the running request's messages alone.
Task<void> LoginCodeView::handleSendCode() {
  if (state_.busy()) co_return;
  AuthProvider& auth = services_.auth;
  const bool registration = mode_ == LoginCodeMode::registration;
  const std::string email(trimWhiteSpace(email_->get_text().raw(), WhiteSpace::unicode));
  state_.setBusy(true);
  state_.setError({});
  state_.setInfo({});
  std::exception_ptr failure;
  try {
    if (registration) {
      co_await auth.resendRegistrationCode(email);
    } else {
      co_await auth.requestLoginCode(email);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    state_.fail(failure);
  } else {
    // The same words whatever the service found, so the screen never tells
    // whether the address is known.
    const std::string message =
        registration ? state_.texts().registrationCodeResentMessage() : state_.texts().loginCodeSentMessage();
    // Set before refresh(), which reads it: in the sign-in mode the code field appears and the
    // next press checks instead of sending. After a failure it stays as it was, so the same button
    // tries again.
    codeSent_ = true;
    refresh();
    state_.setInfo(message);
    state_.announce(message);
  }
  state_.setBusy(false);
}

// Only the registration mode confirms a registration; the other two modes both sign in with the
// code. The address goes along with the code, as it stood when the button was pressed.
Task<void> LoginCodeView::handleValidateCode() {
  if (state_.busy()) co_return;
  AuthProvider& auth = services_.auth;
  const NavigatorKey key = services_.key;
  SettingsProvider* settings = services_.settings;
  const bool registration = mode_ == LoginCodeMode::registration;
  const std::string email(trimWhiteSpace(email_->get_text().raw(), WhiteSpace::unicode));
  const std::string code(trimWhiteSpace(code_->get_text().raw(), WhiteSpace::unicode));
  state_.setBusy(true);
  state_.setError({});
  state_.setInfo({});
  std::exception_ptr failure;
  try {
    AuthLoginResult result;
    if (registration) {
      result = co_await auth.confirmRegistration(code, kDeviceName, email);
    } else {
      result = co_await auth.loginWithCode(code, kDeviceName, email);
    }
    // Within the try block, so a failure while moving to the second step also reaches the error
    // line. When a second step follows, neither the success message nor the continuation below
    // runs.
    const bool secondStep = co_await continueToSecondStepIfNeeded(key, result);
    if (!secondStep) {
      if (registration) state_.announce(state_.texts().registerSuccessMessage());
      continueAfterSignIn(key, auth, settings);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) state_.fail(failure);
  state_.setBusy(false);
}

// Does nothing during a request, so the screen is not closed from here while an answer is awaited.
void LoginCodeView::openLogin() {
  if (!state_.busy()) closeOrStartOver(services_.key, *this);
}

}  // namespace lumarex::ui
