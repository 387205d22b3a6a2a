/*
 * Finishes a sign-in that needs a second step, or asks for that step to be removed from the
 * account. submit sends the typed code with the challenge token through the auth provider and then
 * hands over to continueAfterSignIn. requestRemoval asks for confirmation first and sends the same
 * token through a separate client, made on first use and kept in own_. The busy flag in state_
 * keeps the two from sending at once, and openLogin waits for it too. The destructor closes that
 * client before it wipes the token.
 */
#include "ui/screens/auth/two_factor_challenge_view.hpp"

#include <openssl/crypto.h>

#include <exception>

#include "core/async.hpp"
#include "providers/auth_provider.hpp"
#include "screen_logic/routes/app_routes.hpp"
#include "themes/theme_css.hpp"
#include "ui/features/media_actions/media_action_dialogs.hpp"
#include "ui/screens/account/post_sign_in.hpp"
#include "ui/screens/auth/auth_form_panel.hpp"
#include "ui/screens/auth/auth_page_layouts.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex::ui {

// The token is moved into the member that the destructor wipes. own_ starts out empty, so entering
// a code makes no extra client.
TwoFactorChallengeView::TwoFactorChallengeView(LocaleScope& scope, AuthScreenServices services,
                                               std::string challengeToken)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      services_(std::move(services)),
      state_(scope, services_.key),
      challengeToken_(std::move(challengeToken)),
      code_(Gtk::EntryBuffer::create()),
      codeField_(
          code_, scope, [this] { return state_.texts().twoStepCodePromptLabel(); },
          AppTextFieldOptions{.keyboardType = Gtk::INPUT_PURPOSE_FREE_FORM, .autocorrect = false}),
      confirm_(
          scope, [this] { return state_.texts().twoStepChallengeConfirmAction(); }, BaseButtonTone::primary,
          [this] { tasks_.start(submit(), "The second sign-in step failed"); }, "object-select-symbolic", true),
      lost_(
          scope, [this] { return state_.texts().twoStepChallengeLostAction(); }, BaseButtonTone::ghost,
          [this] { tasks_.start(requestRemoval(), "Asking to remove 2-step verification failed"); }, {}, true),
      back_(
          scope, [this] { return state_.texts().backButtonLabel(); }, BaseButtonTone::ghost, [this] { openLogin(); },
          {}, true),
      frame_(scope, form_, AuthPagePair::of<TwoFactorChallengeViewLandscape, TwoFactorChallengeViewPortrait>()) {
  set_name("TwoFactorChallengeView");
  styleAuthHeading(heading_, subtitle_);
  bindLabel(scope, heading_, [this] { return state_.texts().twoStepChallengeTitle(); });
  bindLabel(scope, subtitle_, [this] { return state_.texts().twoStepChallengeSubtitle(); });
  codeField_.set_name("twoStepCodePromptLabel");
  hint_.set_name("twoStepCodeOrRecoveryHint");
  hint_.set_xalign(0);
  hint_.set_line_wrap(true);
  hint_.get_style_context()->add_class(textRoleClass("bodySmall"));
  hint_.get_style_context()->add_class(css_class::muted);
  bindLabel(scope, hint_, [this] { return state_.texts().twoStepCodeOrRecoveryHint(); });
  confirm_.set_name("twoStepChallengeConfirmAction");
  lost_.set_name("twoStepChallengeLostAction");
  back_.set_name("backButtonLabel");

  form_.set_name("TwoFactorChallengeForm");
  form_.pack_start(heading_, false, false);
  form_.pack_start(subtitle_, false, false);
  form_.pack_start(state_.progressBar(), false, false);
  // Groups the hint with its field at 4 pixels, against the 12 between the form's other rows. The
  // container deletes the box.
  auto* field = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  field->pack_start(codeField_, false, false);
  field->pack_start(hint_, false, false);
  form_.pack_start(*field, false, false);
  form_.pack_start(state_.errorLine(), false, false);
  // Separate from the error line, so the notice of a requested removal can stay up while a wrong
  // code is reported above it.
  form_.pack_start(state_.infoLine(), false, false);
  form_.pack_start(confirm_, false, false);
  form_.pack_start(lost_, false, false);
  form_.pack_start(back_, false, false);
  for (Gtk::Widget* control : std::initializer_list<Gtk::Widget*>{&confirm_, &lost_, &back_}) state_.guard(*control);
  form_.show_all();
  pack_start(frame_, true, true);
  frame_.show();
}

TwoFactorChallengeView::~TwoFactorChallengeView() {
  // A request still running ends now; its answer finds the screen gone.
  if (own_) own_->client->http.close();
  // Letting go of the pointer would not end a request: a running requestRemoval holds a reference
  // of its own and keeps the client alive. That is why the close comes first.
  own_.reset();
  code_->set_text("");
  // Overwritten before clear(), while size() still gives the token's length; clear() alone can
  // leave the bytes in memory.
  OPENSSL_cleanse(challengeToken_.data(), challengeToken_.size());
  challengeToken_.clear();
}

// Makes the client on the first call and returns the same one afterwards. The result is null if
// there is no factory or the factory gives nothing; own_ then stays empty and the next call tries
// again.
std::shared_ptr<TwoFactorChallengeView::OwnClient> TwoFactorChallengeView::ownClient() {
  if (!own_ && services_.makeOwnApiClient) {
    if (auto made = services_.makeOwnApiClient()) own_ = std::make_shared<OwnClient>(std::move(made));
  }
  return own_;
}

Task<void> TwoFactorChallengeView::submit() {
  if (state_.busy()) co_return;
  AuthProvider& auth = services_.auth;
  const NavigatorKey key = services_.key;
  SettingsProvider* settings = services_.settings;
  state_.setBusy(true);
  // The info line stays: a removal asked for earlier is still on its way.
  state_.setError({});
  std::exception_ptr failure;
  try {
    // The code as typed; the service call takes out the spaces and the
    // capitals.
    co_await auth.completeSecondStep(challengeToken_, code_->get_text().raw());
    // Still inside the try, so an exception thrown while moving on is shown on the form just like
    // a refused code.
    continueAfterSignIn(key, auth, settings);
  } catch (...) {
    failure = std::current_exception();
  }
  // Both outcomes pass through here, and the busy flag comes down in either case. The token is
  // kept, so a refused code can be corrected and sent again.
  if (failure) state_.fail(failure);
  state_.setBusy(false);
}

Task<void> TwoFactorChallengeView::requestRemoval() {
  if (state_.busy()) co_return;
  // The busy flag is not yet up while the dialog is open, so dismissing it leaves nothing to undo.
  const std::optional<bool> confirmed = co_await askWithDialog(
      services_.key, [](const AppLocalizations& t) { return t.twoStepDisableConfirmTitle(); },
      [](const AppLocalizations& t) { return t.twoStepRemovalRequestMessage(); },
      [](const AppLocalizations& t) { return t.cancelButton(); },
      [](const AppLocalizations& t) { return t.twoStepRemovalRequestAction(); }, BaseButtonTone::secondary,
      BaseButtonTone::primary, "twoStepRemovalDialog");
  // An empty answer and a plain false both differ from true and end the request. Busy is tested a
  // second time because another action may have started while the dialog was open.
  if (confirmed != true || state_.busy()) co_return;
  state_.setBusy(true);
  state_.setError({});
  // Unlike submit, this also clears the info line: an earlier notice must not stand beside a new
  // request that may fail.
  state_.setInfo({});
  std::exception_ptr failure;
  // Held for the length of the request; the screen closes it as it goes.
  const std::shared_ptr<OwnClient> own = ownClient();
  try {
    // Thrown rather than returned, so a missing client takes the same path as a failed request. A
    // bare co_return here would leave the busy flag up and the form locked.
    if (!own) throw std::runtime_error("no client for the removal request");
    co_await own->repository.requestRemoval(challengeToken_);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    state_.fail(failure);
  } else {
    // Set only once the request has gone through. The screen stays and keeps its token, so a code
    // can still be entered afterwards.
    state_.setInfo(state_.texts().twoStepRemovalRequestedMessage());
  }
  state_.setBusy(false);
}

// The predicate answers false for each route it is asked about, so none is kept beneath the new
// sign-in screen. Without a navigator nothing happens.
void TwoFactorChallengeView::openLogin() {
  if (state_.busy()) return;
  Navigator* navigator = services_.key.navigator();
  if (navigator == nullptr) return;
  // Always a fresh sign-in screen, whatever lies beneath.
  spawn(navigator->pushNamedAndRemoveUntil(RouteNames::login, [](const Route&) { return false; }),
        "Opening the sign-in screen failed");
}

}  // namespace lumarex::ui
