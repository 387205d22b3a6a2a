/*
 * Runs the sign-in screen: it hands the form its actions, keeps the notice about the stored
 * session current and decides where each outcome leads. Sign-in can end at the e-mailed code, at a
 * second step or at the signed-in continuation. A session the keyring delivers late reaches that
 * continuation too, through the auth provider's change signal, unless a request of this screen is
 * in flight. The busy flag keeps these paths apart, so a handler that waits on a request must set
 * it before its first wait.
 */
#include "ui/screens/auth/login_view.hpp"

#include <exception>
#include <stdexcept>
#include <utility>

#include "core/async.hpp"
#include "core/log.hpp"
#include "core/trim_white_space.hpp"
#include "providers/auth_provider.hpp"
#include "providers/settings_provider.hpp"
#include "screen_logic/routes/app_routes.hpp"
#include "services/api/api_exception.hpp"
#include "ui/features/media_actions/media_action_dialogs.hpp"
#include "ui/screens/account/post_sign_in.hpp"
#include "ui/screens/auth/auth_page_layouts.hpp"
#include "ui/screens/auth/login_code_view.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

namespace {

constexpr const char* kDeviceName = "linux";

// Tells refusals and cancelled sign-ins from failures worth logging. The exception is thrown again
// to match its type, so `failure` must not be null.
bool isExpectedSignInFailure(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException&) {
    return true;
  } catch (const SignInCancelledException&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

// The form gets pointers and buffers of members declared before it. The notice is still empty at
// that point and is filled in the body below.
LoginView::LoginView(LocaleScope& scope, AuthScreenServices services)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      services_(std::move(services)),
      state_(scope, services_.key),
      email_(Gtk::EntryBuffer::create()),
      password_(Gtk::EntryBuffer::create()),
      keyringRetry_(
          scope, [this] { return state_.texts().sessionKeyringRetryButton(); }, BaseButtonTone::secondary,
          [this] { tasks_.start(retryKeyring(), "Reading the stored session again failed"); },
          "changes-allow-symbolic"),
      form_(state_, &notice_, email_, password_,
            AuthFormActions{
                .signIn = [this] { tasks_.start(handleSignIn(), "Sign-in failed"); },
                .codeSignIn = [this] { openCodeLogin(); },
                .socialSignIn = {},
                .startWithoutAccount =
                    [this] { tasks_.start(handleOfflineStart(), "Starting without an account failed"); },
                .createAccount = [this] { openRoute(RouteNames::registerAccount); },
                .forgotPassword = [this] { openRoute(RouteNames::recovery); },
            },
            // The social sign-in service reports no support on this platform.
            false),
      frame_(scope, form_, AuthPagePair::of<LoginViewLandscape, LoginViewPortrait>()) {
  set_name("LoginView");
  // The address of a session the service ended is offered again, as the
  // plain text it is.
  if (const auto& ended = services_.auth.sessionEndedByServerEmail()) email_->set_text(*ended);

  keyringText_.set_name("sessionKeyringLockedMessage");
  keyringText_.set_xalign(0);
  keyringText_.set_line_wrap(true);
  bindLabel(scope, keyringText_, [this] { return state_.texts().sessionKeyringLockedMessage(); });
  keyringRetry_.set_name("sessionKeyringRetryButton");
  keyringNotice_.pack_start(keyringText_, false, false);
  keyringNotice_.pack_start(keyringRetry_, false, false);
  // Hidden from show_all(), so updateNotice() alone decides what shows. Because of that the
  // notice's inner parts are shown one by one further down.
  keyringNotice_.set_no_show_all(true);
  serverEndedText_.set_name("serverSignOutLoginNotice");
  serverEndedText_.set_xalign(0);
  serverEndedText_.set_line_wrap(true);
  // An address has no spaces to break at, so a long one may break within the word instead of
  // widening the form.
  serverEndedText_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  serverEndedText_.set_use_markup(false);
  serverEndedText_.get_style_context()->add_class(component_class::errorText);
  serverEndedText_.set_no_show_all(true);
  notice_.set_name("loginNotice");
  notice_.set_no_show_all(true);
  notice_.pack_start(keyringNotice_, false, false);
  notice_.pack_start(serverEndedText_, false, false);
  keyringText_.show();
  keyringRetry_.show();
  state_.guard(keyringRetry_);

  frame_.signal_page_changed().connect([this](bool narrow) { form_.setNarrow(narrow); });
  // The signal reports later changes only, so the first layout is set by hand. Mind the sense: the
  // form asks for narrow, the frame answers wide.
  form_.setNarrow(!frame_.wide());
  // The notice follows the session live, and the language; a session the
  // keyring gives late continues by itself.
  readingStoredToken_ = services_.auth.readingStoredToken();
  // The auth provider outlives this screen. Connecting with mem_fun on a widget, which is
  // sigc::trackable, drops the connection when the screen is destroyed; a plain lambda holding
  // `this` would not.
  services_.auth.signal_changed().connect(sigc::mem_fun(*this, &LoginView::updateNotice));
  services_.auth.signal_changed().connect(sigc::mem_fun(*this, &LoginView::followStoredSession));
  scope.signal_changed().connect(sigc::mem_fun(*this, &LoginView::updateNotice));
  updateNotice();
  pack_start(frame_, true, true);
  frame_.show();
}

LoginView::~LoginView() {
  // The typed password does not outlive the screen.
  password_->set_text("");
}

// The locked keyring takes precedence: if a session was also ended by the service, only the
// keyring part shows. With neither, the whole box is hidden. The text is set anew on each call,
// which is how it follows the language.
void LoginView::updateNotice() {
  const AuthProvider& auth = services_.auth;
  const bool locked = auth.keyringLocked();
  const std::optional<std::string> ended = auth.sessionEndedByServerEmail();
  keyringNotice_.set_visible(locked);
  serverEndedText_.set_visible(!locked && ended.has_value());
  if (!locked && ended) serverEndedText_.set_text(state_.texts().serverSignOutLoginNotice(*ended));
  notice_.set_visible(locked || ended.has_value());
}

void LoginView::followStoredSession() {
  const AuthProvider& auth = services_.auth;
  // Passes only on the step from reading to done: signals that find true, true, false get through
  // on the third alone. The step is used up even if the check below returns, so it is not acted on
  // later.
  const bool wasReading = std::exchange(readingStoredToken_, auth.readingStoredToken());
  if (!wasReading || readingStoredToken_) return;
  // A request of this screen in flight goes on to where it leads ("Try
  // again" waits for this same read); otherwise the screen continues as a
  // signed-in start does.
  if (state_.busy() || !auth.isAuthenticated()) return;
  continueAfterSignIn(services_.key, auth, services_.settings);
}

// The address is trimmed, the password is sent exactly as typed. Busy stays set through the pushed
// code screen or the second step, until the awaited call completes.
Task<void> LoginView::handleSignIn() {
  if (state_.busy()) co_return;
  AuthProvider& auth = services_.auth;
  const NavigatorKey key = services_.key;
  SettingsProvider* settings = services_.settings;
  const std::string email(trimWhiteSpace(email_->get_text().raw(), WhiteSpace::unicode));
  state_.setBusy(true);
  state_.setError({});
  std::exception_ptr failure;
  try {
    const AuthLoginResult result = co_await auth.login(kDeviceName, email, password_->get_text().raw());
    if (result.requiresEmailCode) {
      if (Navigator* navigator = key.navigator()) {
        // This mode opens the code screen with its code field already showing, as no code needs to
        // be asked for first.
        co_await navigator->pushNamed(RouteNames::loginCode,
                                      LoginCodeArguments{.email = email, .mode = LoginCodeMode::afterPassword});
      }
    } else {
      const bool secondStep = co_await continueToSecondStepIfNeeded(key, result);
      // Without a second step and without a session there is nothing to continue with, and the
      // screen stays.
      if (!secondStep && result.session) continueAfterSignIn(key, auth, settings);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The error only: what was typed never reaches the log.
    if (!isExpectedSignInFailure(failure)) log::failure("Sign-in failed", failure);
    state_.fail(failure);
  }
  state_.setBusy(false);
}

// While this waits, the busy flag makes followStoredSession() stand back, so the continuation for
// a restored session is started here. If nothing was restored and the keyring is no longer locked,
// no error shows.
Task<void> LoginView::retryKeyring() {
  if (state_.busy()) co_return;
  AuthProvider& auth = services_.auth;
  state_.setBusy(true);
  state_.setError({});
  bool restored = false;
  std::exception_ptr failure;
  try {
    restored = co_await auth.retrySessionStore();
  } catch (...) {
    failure = std::current_exception();
  }
  state_.setBusy(false);
  if (failure) {
    log::failure("Reading the stored session again failed", failure);
    state_.setError(state_.texts().authGenericError());
  } else if (restored) {
    continueAfterSignIn(services_.key, auth, services_.settings);
  } else if (auth.keyringLocked()) {
    state_.setError(state_.texts().sessionKeyringStillLocked());
  }
}

Task<void> LoginView::handleOfflineStart() {
  if (state_.busy()) co_return;
  AuthProvider& auth = services_.auth;
  SettingsProvider* settings = services_.settings;
  const std::optional<bool> confirmed = co_await askWithDialog(
      services_.key, [](const AppLocalizations& t) { return t.offlineWarningTitle(); },
      [](const AppLocalizations& t) { return t.offlineWarningMessage(); },
      [](const AppLocalizations& t) { return t.cancelButton(); },
      [](const AppLocalizations& t) { return t.continueOfflineButton(); }, BaseButtonTone::secondary,
      BaseButtonTone::primary, "offlineWarningDialog");
  // A dialog closed without an answer gives an empty optional, which differs from true just as
  // false does; only a clear yes goes on.
  if (confirmed != true) co_return;
  // The choice is stored and the ended session acknowledged before home opens. If either step
  // throws, the screen stays where it is.
  if (settings != nullptr) co_await settings->setUsesAppWithoutAccount(true);
  co_await auth.acknowledgeServerSignOut();
  openHome();
}

// Pushes the route without arguments, so the code screen opens in its sign-in mode with an empty
// address.
void LoginView::openCodeLogin() {
  if (!state_.busy()) openRoute(RouteNames::loginCode);
}

void LoginView::openHome() {
  Navigator* navigator = services_.key.navigator();
  if (navigator == nullptr) return;
  // The predicate refuses every route, so none stays beneath home. Spawned outside `tasks_`,
  // because that scope ends with this screen, which the call removes.
  spawn(navigator->pushNamedAndRemoveUntil(RouteNames::home, [](const Route&) { return false; }),
        "Opening home failed");
}

// Catches only what pushNamed throws at the call itself; a failure of the spawned task is reported
// under the text given to spawn. Without a navigator nothing happens.
void LoginView::openRoute(const char* name) {
  Navigator* navigator = services_.key.navigator();
  if (navigator == nullptr) return;
  try {
    spawn(navigator->pushNamed(name), std::string("Opening ") + name + " failed");
  } catch (const std::invalid_argument&) {
    // A screen the app does not have yet.
    log::warning(std::string("No screen for ") + name);
  }
}

}  // namespace lumarex::ui
