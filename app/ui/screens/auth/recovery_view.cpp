/*
 * Asks for a password reset mail and reports the outcome on the same screen. The send button
 * starts a request that holds the busy state from start to end; success fills the info line and
 * the window's message bar, failure the error line. The screen does not move on by itself: only
 * the back button leaves it, and not while a request runs.
 */
#include "ui/screens/auth/recovery_view.hpp"

#include <exception>

#include "core/failure_of.hpp"
#include "core/trim_white_space.hpp"
#include "providers/auth_provider.hpp"
#include "providers/settings/setting_codecs.hpp"
#include "ui/screens/auth/auth_form_panel.hpp"
#include "ui/screens/auth/auth_page_layouts.hpp"

namespace lumarex::ui {

RecoveryView::RecoveryView(LocaleScope& scope, AuthScreenServices services)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      services_(std::move(services)),
      state_(scope, services_.key),
      email_(Gtk::EntryBuffer::create()),
      emailField_(
          email_, scope, [this] { return state_.texts().emailLabel(); },
          AppTextFieldOptions{.keyboardType = Gtk::INPUT_PURPOSE_EMAIL, .autocorrect = true}),
      send_(
          scope, [this] { return state_.texts().sendRecoveryButton(); }, BaseButtonTone::primary,
          [this] { tasks_.start(handleRecovery(), "Asking for a reset mail failed"); }, "mail-send-symbolic", true),
      back_(
          scope, [this] { return state_.texts().backButtonLabel(); }, BaseButtonTone::ghost, [this] { openLogin(); },
          {}, true),
      frame_(scope, form_, AuthPagePair::of<RecoveryViewLandscape, RecoveryViewPortrait>()) {
  set_name("RecoveryView");
  styleAuthHeading(heading_, subtitle_);
  bindLabel(scope, heading_, [this] { return state_.texts().forgotPasswordButton(); });
  bindLabel(scope, subtitle_, [this] { return state_.texts().recoverySubtitle(); });
  emailField_.set_name("emailLabel");
  send_.set_name("sendRecoveryButton");
  shrinkIconButtonLabel(send_);
  back_.set_name("backButtonLabel");

  form_.set_name("RecoveryForm");
  form_.pack_start(heading_, false, false);
  form_.pack_start(subtitle_, false, false);
  form_.pack_start(state_.progressBar(), false, false);
  form_.pack_start(emailField_, false, false);
  form_.pack_start(state_.errorLine(), false, false);
  form_.pack_start(state_.infoLine(), false, false);
  form_.pack_start(send_, false, false);
  form_.pack_start(back_, false, false);
  // The address field stays editable during a request, so handleRecovery() sends a copy taken at
  // the press.
  for (Gtk::Widget* control : std::initializer_list<Gtk::Widget*>{&send_, &back_}) state_.guard(*control);
  form_.show_all();
  pack_start(frame_, true, true);
  frame_.show();
}

RecoveryView::~RecoveryView() {
  // The typed address is wiped from its buffer when the screen goes.
  email_->set_text("");
}

// A press while busy returns before the old messages are cleared. No check for an empty field is
// made here; the trimmed text goes to the auth provider as it is.
Task<void> RecoveryView::handleRecovery() {
  if (state_.busy()) co_return;
  AuthProvider& auth = services_.auth;
  const std::string email(trimWhiteSpace(email_->get_text().raw(), WhiteSpace::unicode));
  state_.setBusy(true);
  state_.setError({});
  state_.setInfo({});
  // The failure comes back as a value instead of being thrown, and null means success. Both
  // outcomes therefore reach the line that clears busy.
  const std::exception_ptr failure = co_await failureOf(auth.requestPasswordReset(email));
  if (failure) {
    state_.fail(failure);
  } else {
    // The same words whatever the answer held.
    const std::string message = state_.texts().recoverySuccessMessage();
    state_.setInfo(message);
    state_.announce(message);
  }
  state_.setBusy(false);
}

// Closes this screen if a route lies beneath it, else replaces everything with a fresh sign-in
// screen.
void RecoveryView::openLogin() {
  if (!state_.busy()) closeOrStartOver(services_.key, *this);
}

}  // namespace lumarex::ui
