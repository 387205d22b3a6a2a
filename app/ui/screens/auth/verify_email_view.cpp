/*
 * Holds a signed-in user here until the address is confirmed, then moves on, or returns to sign-in
 * once the session is gone. The session listener and the confirm and logout handlers can each end
 * the screen; left_ lets only the first of them navigate. refresh derives the account line and the
 * send button from the session, the busy flag and secondsLeft_, so a handler that changes one of
 * these and stays has to call it. A sent code starts a countdown that blocks the next send. The
 * session check begins after the first frame.
 */
#include "ui/screens/auth/verify_email_view.hpp"

#include <glibmm/main.h>
#include <pangomm/attrlist.h>

#include <exception>

#include "core/failure_of.hpp"
#include "core/log.hpp"
#include "core/trim_white_space.hpp"
#include "providers/auth_provider.hpp"
#include "providers/settings/setting_codecs.hpp"
#include "ui/screens/account/post_sign_in.hpp"
#include "ui/screens/auth/auth_form_panel.hpp"
#include "ui/screens/auth/auth_page_layouts.hpp"

namespace lumarex::ui {

namespace {

constexpr Timers::Duration kSecond{1000};

// Returns null when timers were supplied, so the screen owns a set only when it has to make one.
std::unique_ptr<Timers> timersUnlessGiven(Timers* given) {
  if (given != nullptr) return nullptr;
  return std::make_unique<GLibTimers>();
}

}  // namespace

// ownTimers_ has to be built before timers_, which refers either to the supplied timers or to the
// ones just made. It is dereferenced only when none were supplied, the very case in which it is
// not null.
VerifyEmailView::VerifyEmailView(LocaleScope& scope, AuthScreenServices services)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      services_(std::move(services)),
      state_(scope, services_.key),
      ownTimers_(timersUnlessGiven(services_.timers)),
      timers_(services_.timers != nullptr ? *services_.timers : *ownTimers_),
      code_(Gtk::EntryBuffer::create()),
      send_(
          scope, [this] { return state_.texts().sendAuthCodeButton(); }, BaseButtonTone::secondary,
          [this] { tasks_.start(handleSendCode(), "Sending a confirmation code failed"); }, "mail-send-symbolic", true),
      codeField_(
          code_, scope, [this] { return state_.texts().authCodeLabel(); },
          AppTextFieldOptions{.keyboardType = Gtk::INPUT_PURPOSE_NUMBER, .autocorrect = false}),
      confirm_(
          scope, [this] { return state_.texts().appLockConfirmAction(); }, BaseButtonTone::primary,
          [this] { tasks_.start(handleConfirm(), "Confirming the address failed"); }, "object-select-symbolic", true),
      logout_(
          scope, [this] { return state_.texts().logoutAction(); }, BaseButtonTone::ghost,
          [this] { tasks_.start(handleLogout(), "Signing out failed"); }, {}, true),
      frame_(scope, form_, AuthPagePair::of<LoginCodeViewLandscape, LoginCodeViewPortrait>()) {
  set_name("VerifyEmailView");
  styleAuthHeading(heading_, intro_);
  bindLabel(scope, heading_, [this] { return state_.texts().confirmEmailTitle(); });
  account_.set_name("accountEmailCurrentLabel");
  account_.set_xalign(0);
  account_.set_line_wrap(true);
  // An address has no spaces to break at, so a long one may also be split between characters
  // instead of widening the form.
  account_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // The address is shown literally: an "&" or "<" in it is not read as markup. The weight
  // therefore comes from an attribute list and not from tags in the text.
  account_.set_use_markup(false);
  Pango::AttrList semiBold;
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_SEMIBOLD);
  semiBold.insert(weight);
  account_.set_attributes(semiBold);
  intro_.set_name("verifyEmailIntro");
  bindLabel(scope, intro_, [this] { return state_.texts().verifyEmailIntro(); });
  send_.set_name("sendAuthCodeButton");
  shrinkIconButtonLabel(send_);
  codeField_.set_name("authCodeLabel");
  confirm_.set_name("appLockConfirmAction");
  shrinkIconButtonLabel(confirm_);
  logout_.set_name("logoutAction");

  form_.set_name("VerifyEmailForm");
  form_.pack_start(heading_, false, false);
  form_.pack_start(account_, false, false);
  form_.pack_start(intro_, false, false);
  form_.pack_start(state_.progressBar(), false, false);
  form_.pack_start(send_, false, false);
  form_.pack_start(codeField_, false, false);
  form_.pack_start(state_.errorLine(), false, false);
  form_.pack_start(state_.infoLine(), false, false);
  form_.pack_start(confirm_, false, false);
  form_.pack_start(logout_, false, false);
  for (Gtk::Widget* control : std::initializer_list<Gtk::Widget*>{&send_, &confirm_, &logout_}) {
    state_.guard(*control);
  }
  form_.show_all();
  pack_start(frame_, true, true);
  frame_.show();
  // What shows follows the session and the language.
  services_.auth.signal_changed().connect(sigc::mem_fun(*this, &VerifyEmailView::refresh));
  // Widgets are sigc::trackable, so these mem_fun connections end with the screen and need no
  // handle.
  scope.signal_changed().connect(sigc::mem_fun(*this, &VerifyEmailView::refresh));
  // The signals report later changes only; this call fills in the account line and the button for
  // the first time.
  refresh();

  // The start check waits for the screen's first frame.
  add_tick_callback([this, alive = state_.alive()](const Glib::RefPtr<Gdk::FrameClock>&) {
    // A tick callback runs before its frame is painted, so the start is passed on to an idle
    // callback. That one is not tied to the widget and may run after it has gone, which is why
    // alive is tested before this is used.
    Glib::signal_idle().connect_once([this, alive] {
      if (alive) start();
    });
    // Returning false removes the tick callback after a single frame.
    return false;
  });
}

VerifyEmailView::~VerifyEmailView() {
  // Disconnected first, so a session change can no longer reach handleAuthChanged and navigate
  // while the screen is being taken down.
  listening_.disconnect();
  resendTimer_.cancel();
  code_->set_text("");
}

void VerifyEmailView::refresh() {
  const AuthProvider& auth = services_.auth;
  std::string email;
  // Without a user the address stays empty and the line is still set, so the previous account's
  // address does not linger.
  if (auth.user()) email = auth.user()->email;
  account_.set_text(state_.texts().accountEmailCurrentLabel(email));
  const std::string label =
      secondsLeft_ >= 1 ? state_.texts().verifyEmailResendCountdown(secondsLeft_) : state_.texts().sendAuthCodeButton();
  // A new text rebuilds the button's inside; the same text is left alone.
  if (send_.get_label() != label) send_.set_label(label);
  // The exact opposite of the label's condition: at 1 the button shows the countdown and is
  // blocked, at 0 it shows the send text and is free unless the form is busy.
  send_.set_sensitive(!state_.busy() && secondsLeft_ < 1);
}

void VerifyEmailView::start() {
  // A second start would add a second listener and run the check twice.
  if (started_) return;
  started_ = true;
  // Connected here and not in the constructor, so a session change cannot navigate before the
  // first frame. It comes ahead of the check, so changes made by the check are heard.
  listening_ = services_.auth.signal_changed().connect(sigc::mem_fun(*this, &VerifyEmailView::handleAuthChanged));
  // The auth provider finishes the check even when the screen goes first.
  tasks_.start(checkSession(), "Checking the session failed");
}

Task<void> VerifyEmailView::checkSession() {
  AuthProvider& auth = services_.auth;
  try {
    co_await auth.validateToken();
  } catch (...) {
    // What the session holder makes of a failed check shows through its
    // state; the check itself leaves nothing else to do here.
    log::failure("Checking the session failed", std::current_exception());
  }
  // Called directly too, since a check that changes nothing may raise no signal, and a session
  // that is already confirmed or gone would otherwise leave the user here. If the listener has
  // acted already, left_ makes this do nothing.
  handleAuthChanged();
}

void VerifyEmailView::handleAuthChanged() {
  if (left_) return;
  const AuthProvider& auth = services_.auth;
  if (auth.isAuthenticated()) {
    // Signed in but not yet confirmed: the one state in which the screen stays.
    if (auth.needsEmailVerification()) return;
    // Raised before navigating, so a session change set off by the move finds the screen already
    // left.
    left_ = true;
    continueAfterSignIn(services_.key, auth, services_.settings);
    return;
  }
  left_ = true;
  startOverAtSignIn(services_.key);
}

Task<void> VerifyEmailView::handleSendCode() {
  // The countdown is tested here as well, so the wait holds however the handler is started and not
  // just through the disabled button.
  if (state_.busy() || secondsLeft_ >= 1) co_return;
  AuthProvider& auth = services_.auth;
  state_.setBusy(true);
  state_.setError({});
  state_.setInfo({});
  refresh();
  const std::exception_ptr failure = co_await failureOf(auth.requestEmailVerification());
  if (failure) {
    // A failed send starts no wait.
    state_.fail(failure);
  } else {
    state_.setInfo(state_.texts().verifyEmailCodeSentMessage());
    // Starts while the form is still busy, so the send button is never free between the end of the
    // request and the start of the wait.
    startCooldown();
  }
  state_.setBusy(false);
  refresh();
}

void VerifyEmailView::startCooldown() {
  // An earlier timer has to stop first; two running together would take two seconds off for each
  // one that passes.
  resendTimer_.cancel();
  secondsLeft_ = kResendWaitSeconds;
  // The handle is this screen's: the timer ends with it.
  resendTimer_ = timers_.every(kSecond, [this] { countDown(); });
  refresh();
}

// With 2 left, the first tick shows 1 and the second reaches 0, cancels the timer and lets refresh
// bring back the send text. The count does not go below 0.
void VerifyEmailView::countDown() {
  if (secondsLeft_ > 0) --secondsLeft_;
  if (secondsLeft_ <= 0) resendTimer_.cancel();
  refresh();
}

Task<void> VerifyEmailView::handleConfirm() {
  if (state_.busy()) co_return;
  AuthProvider& auth = services_.auth;
  // Trims the ends, so a pasted " 123456 " is sent as "123456".
  const std::string code(trimWhiteSpace(code_->get_text().raw(), WhiteSpace::unicode));
  state_.setBusy(true);
  state_.setError({});
  state_.setInfo({});
  refresh();
  const std::exception_ptr failure = co_await failureOf(auth.confirmEmailVerification(code));
  if (failure) {
    state_.fail(failure);
  } else {
    // Announced whether or not the listener has already moved on, so the user gets the notice in
    // both cases.
    state_.announce(state_.texts().verifyEmailConfirmedMessage());
    // The session listener may have moved on already, to the same place.
    if (!left_) {
      left_ = true;
      continueAfterSignIn(services_.key, auth, services_.settings);
    }
  }
  state_.setBusy(false);
  refresh();
}

Task<void> VerifyEmailView::handleLogout() {
  if (state_.busy()) co_return;
  AuthProvider& auth = services_.auth;
  state_.setBusy(true);
  state_.setError({});
  refresh();
  const std::exception_ptr failure = co_await failureOf(auth.logout(/*keepLocalLibrary=*/true));
  // A failed logout keeps the user here with the error shown and the form usable again.
  if (failure) {
    state_.fail(failure);
    state_.setBusy(false);
    refresh();
    co_return;
  }
  // The screen goes; its busy state goes with it.
  if (!left_) {
    // While the logout was awaited, the listener may have seen the session end and opened sign-in
    // already; the test of left_ prevents a second move.
    left_ = true;
    startOverAtSignIn(services_.key);
  }
}

}  // namespace lumarex::ui
