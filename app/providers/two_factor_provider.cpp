/*
 * Runs the account's 2-step requests one at a time and keeps what the screens show. Each public
 * request starts a private coroutine in the task scope; that one sends its service call through
 * perform(), which owns the busy flag, the failure fields and the check for a sign-out. Operations
 * that change the account then call refreshStatus() with a presumed status, shown if the real one
 * can't be fetched. The generation counter ties these steps together: reset() advances it, and
 * work begun under an older value must not leave state behind.
 */
#include "providers/two_factor_provider.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "providers/auth_provider.hpp"

namespace lumarex {
namespace {

// The bytes are overwritten before clear(), which alone would only set the length to zero and
// leave the text in the buffer. OPENSSL_cleanse is used because a compiler may drop a plain memset
// on memory that is not read again.
void wipe(std::string& text) {
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

bool namesField(const ApiException& error, const std::string& field) {
  return std::any_of(error.fieldErrors().begin(), error.fieldErrors().end(),
                     [&field](const auto& entry) { return entry.first == field; });
}

// Builds the status an operation should have led to, for use as the fallback of refreshStatus().
// Ten codes just issued, for example, give ten remaining.
TwoFactorStatus statusAfterCodes(bool enabled, std::size_t codes, std::optional<RecordTime> removal) {
  TwoFactorStatus status;
  status.enabled = enabled;
  status.recoveryCodesRemaining = static_cast<std::int64_t>(codes);
  status.removalScheduledFor = std::move(removal);
  return status;
}

}  // namespace

TwoFactorProvider::TwoFactorProvider(TwoFactorRepository& repository, AuthProvider& auth)
    : repository_(repository), auth_(auth) {
  session_ = auth_.signal_changed().connect([this] { followSession(); });
}

TwoFactorProvider::~TwoFactorProvider() {
  // The signal's slot holds a bare `this`, so it is cut off before the state it would reset is
  // taken down.
  session_.disconnect();
  dropEnrolment();
  dropRecoveryCodes();
}

// A session with only a token or only a user counts as signed out too.
void TwoFactorProvider::followSession() {
  if (!auth_.token() || !auth_.user()) reset();
}

// Returns a copy, so a request keeps its token even if the session changes while it runs. An empty
// token counts as none.
std::optional<std::string> TwoFactorProvider::liveToken() const {
  const auto& token = auth_.token();
  if (!token || token->empty()) return std::nullopt;
  return token;
}

std::optional<std::string> TwoFactorProvider::messageFor(const ApiException& error) {
  for (const auto& [field, texts] : error.fieldErrors()) {
    if (!texts.empty()) return texts.front();
  }
  if (!error.message().empty()) return error.message();
  return std::nullopt;
}

Task<void> TwoFactorProvider::load(bool force) {
  return tasks_.run(loadNow(force), "The 2-step request failed");
}

Task<bool> TwoFactorProvider::beginEnrolment(std::optional<std::string> password) {
  return tasks_.run(beginEnrolmentNow(std::move(password)), "The 2-step request failed");
}

Task<bool> TwoFactorProvider::confirmEnrolment(std::string code) {
  return tasks_.run(confirmEnrolmentNow(std::move(code)), "The 2-step request failed");
}

Task<bool> TwoFactorProvider::disable(std::string code) {
  return tasks_.run(disableNow(std::move(code)), "The 2-step request failed");
}

Task<bool> TwoFactorProvider::regenerateRecoveryCodes(std::string code) {
  return tasks_.run(regenerateRecoveryCodesNow(std::move(code)), "The 2-step request failed");
}

Task<bool> TwoFactorProvider::cancelRemoval() {
  return tasks_.run(cancelRemovalNow(), "The 2-step request failed");
}

Task<bool> TwoFactorProvider::remindLater() {
  return tasks_.run(remindLaterNow(), "The 2-step request failed");
}

Task<bool> TwoFactorProvider::stopReminders() {
  return tasks_.run(stopRemindersNow(), "The 2-step request failed");
}

// The shared frame of the service calls. `action` is taken by value because the lambdas passed in
// are coroutines that read their captures through the closure; it has to live until the co_await
// below has ended. Without a live token, or while another operation runs, the result is false and
// the last outcome stays as it was.
Task<bool> TwoFactorProvider::perform(Action action) {
  const auto token = liveToken();
  if (!token || busy_) co_return false;
  const Generation::Token started = generation_.current();
  // Nothing is awaited between the test of busy_ and this line, so on the UI thread two callers
  // can't both get past the test.
  busy_ = true;
  failed_ = false;
  errorMessage_.reset();
  outcomeUncertain_ = false;
  notifyListeners();

  bool succeeded = false;
  try {
    co_await action(*token);
    succeeded = true;
  } catch (const ApiException& error) {
    // A failure that arrives after a sign-out is not recorded, or it would show up in the next
    // session.
    if (generation_.isCurrent(started)) {
      failed_ = true;
      errorMessage_ = messageFor(error);
      // Uncertain means the service may have changed something all the same: no status code came
      // back, or it was 409. A 422, for example, is a plain refusal and leaves this false.
      outcomeUncertain_ = !error.statusCode() || *error.statusCode() == 409;
    }
  } catch (const std::exception&) {
    if (generation_.isCurrent(started)) {
      failed_ = true;
      errorMessage_.reset();
      outcomeUncertain_ = true;
    }
  }
  if (succeeded && !generation_.isCurrent(started)) {
    // A sign-out came in between: whatever the action stored is not ours.
    clear();
    // Callers go by this result, so they also skip the status refresh that follows a success.
    succeeded = false;
  }
  // reset() leaves busy_ alone, so a new operation can't start until the overtaken one has got
  // here.
  busy_ = false;
  notifyListeners();
  co_return succeeded;
}

// Replaces the status with the service's, or with `fallback` when there is no token or the request
// fails. Such a failure is not reported, since the operation before it already has its own
// outcome.
Task<void> TwoFactorProvider::refreshStatus(std::optional<TwoFactorStatus> fallback) {
  const Generation::Token started = generation_.current();
  std::optional<TwoFactorStatus> result = std::move(fallback);
  if (const auto token = liveToken()) {
    try {
      result = co_await repository_.status(*token);
    } catch (const std::exception&) {
      // The fallback stands.
    }
  }
  // A sign-out during the request has cleared the status; storing the answer or the fallback now
  // would bring it back.
  if (!generation_.isCurrent(started)) co_return;
  status_ = std::move(result);
  notifyListeners();
}

Task<void> TwoFactorProvider::loadNow(bool force) {
  if (busy_) co_return;
  if (status_ && !force) co_return;
  // Set before the request, so it also holds when the load fails or no token is there.
  loadAttempted_ = true;
  co_await perform([this](std::string token) -> Task<void> {
    auto fetched = co_await repository_.status(std::move(token));
    status_ = std::move(fetched);
  });
}

Task<bool> TwoFactorProvider::beginEnrolmentNow(std::optional<std::string> password) {
  const Generation::Token started = generation_.current();
  const bool done = co_await perform([this, started, password = std::move(password)](std::string token) -> Task<void> {
    try {
      auto begun = co_await repository_.beginEnrolment(password, std::move(token));
      // Old secrets are dropped before the new ones move in, because plain assignment would
      // release the old text without wiping it. The same order is kept wherever codes are
      // replaced.
      dropEnrolment();
      enrolment_ = std::move(begun);
      passwordRequired_ = false;
      dropRecoveryCodes();
    } catch (const ApiException& error) {
      // perform() clears nothing after a failed action, so this flag needs its own check against a
      // sign-out. The rethrow lets perform() record the failure as usual.
      if (generation_.isCurrent(started) && namesField(error, "password")) passwordRequired_ = true;
      throw;
    }
  });
  if (!done && outcomeUncertain_) co_await refreshStatus(status_);
  co_return done;
}

Task<bool> TwoFactorProvider::confirmEnrolmentNow(std::string code) {
  const bool done = co_await perform([this, code = std::move(code)](std::string token) -> Task<void> {
    auto codes = co_await repository_.confirmEnrolment(code, std::move(token));
    dropRecoveryCodes();
    recoveryCodes_ = std::move(codes);
    dropEnrolment();
  });
  if (done) {
    const std::size_t issued = recoveryCodes_ ? recoveryCodes_->size() : 0;
    co_await refreshStatus(statusAfterCodes(true, issued, std::nullopt));
    co_return true;
  }
  // A certain refusal ends here. Otherwise the service is asked whether 2-step is on: if so, the
  // failure is withdrawn and the set-up counts as confirmed.
  if (!outcomeUncertain_) co_return false;
  co_await refreshStatus(status_);
  if (!status_ || !status_->enabled) co_return false;
  // The service took the set-up although the answer was lost or refused.
  dropEnrolment();
  failed_ = false;
  errorMessage_.reset();
  notifyListeners();
  co_return true;
}

// Only forgets the local set-up; no request is sent. Listeners are not called when there was
// nothing to forget.
void TwoFactorProvider::cancelEnrolment() {
  if (!enrolment_ && !passwordRequired_ && !failed_) return;
  dropEnrolment();
  passwordRequired_ = false;
  failed_ = false;
  errorMessage_.reset();
  notifyListeners();
}

Task<bool> TwoFactorProvider::disableNow(std::string code) {
  const bool done = co_await perform([this, code = std::move(code)](std::string token) -> Task<void> {
    co_await repository_.disable(code, std::move(token));
    dropRecoveryCodes();
    dropEnrolment();
  });
  if (!done) co_return false;
  co_await refreshStatus(statusAfterCodes(false, 0, std::nullopt));
  co_return true;
}

Task<bool> TwoFactorProvider::regenerateRecoveryCodesNow(std::string code) {
  const bool done = co_await perform([this, code = std::move(code)](std::string token) -> Task<void> {
    auto codes = co_await repository_.regenerateRecoveryCodes(code, std::move(token));
    dropRecoveryCodes();
    recoveryCodes_ = std::move(codes);
  });
  if (!done) co_return false;
  const std::size_t issued = recoveryCodes_ ? recoveryCodes_->size() : 0;
  // Carried over from the old status, so a scheduled removal doesn't vanish from view when the
  // refresh fails.
  std::optional<RecordTime> removal = status_ ? status_->removalScheduledFor : std::nullopt;
  co_await refreshStatus(statusAfterCodes(true, issued, std::move(removal)));
  co_return true;
}

Task<bool> TwoFactorProvider::cancelRemovalNow() {
  const bool done = co_await perform([this](std::string token) { return repository_.cancelRemoval(std::move(token)); });
  if (!done) co_return false;
  co_await refreshStatus(withoutSuggestionOrRemoval(status_));
  co_return true;
}

Task<bool> TwoFactorProvider::remindLaterNow() {
  const bool done = co_await perform([this](std::string token) { return repository_.remindLater(std::move(token)); });
  if (!done) co_return false;
  co_await refreshStatus(withoutSuggestion(status_));
  co_return true;
}

Task<bool> TwoFactorProvider::stopRemindersNow() {
  const bool done = co_await perform([this](std::string token) { return repository_.stopReminders(std::move(token)); });
  if (!done) co_return false;
  co_await refreshStatus(withoutSuggestion(status_));
  co_return true;
}

void TwoFactorProvider::clearRecoveryCodes() {
  if (!recoveryCodes_) return;
  dropRecoveryCodes();
  notifyListeners();
}

Task<void> TwoFactorProvider::showRecoveryCodes(ShowCodes show) {
  return tasks_.run(showRecoveryCodesNow(std::move(show)), "Showing the recovery codes failed");
}

Task<void> TwoFactorProvider::showRecoveryCodesNow(ShowCodes show) {
  if (!recoveryCodes_ || recoveryCodes_->empty()) co_return;
  // `show` receives its own copy of the codes, so a reset while it runs doesn't take the text away
  // from it.
  co_await show(*recoveryCodes_);
  clearRecoveryCodes();
}

void TwoFactorProvider::reset() {
  // The counter moves first, so operations still waiting find themselves outdated when they
  // resume.
  generation_.next();
  clear();
  notifyListeners();
}

// Neither advances the generation nor notifies: perform() also calls this after a sign-out that
// has already advanced it, and notifies by itself.
void TwoFactorProvider::clear() {
  status_.reset();
  dropEnrolment();
  dropRecoveryCodes();
  errorMessage_.reset();
  loadAttempted_ = false;
  passwordRequired_ = false;
  failed_ = false;
  outcomeUncertain_ = false;
}

void TwoFactorProvider::dropEnrolment() {
  if (!enrolment_) return;
  wipe(enrolment_->secret);
  wipe(enrolment_->provisioningUri);
  enrolment_.reset();
}

void TwoFactorProvider::dropRecoveryCodes() {
  if (!recoveryCodes_) return;
  for (std::string& code : *recoveryCodes_) wipe(code);
  recoveryCodes_.reset();
}

}  // namespace lumarex
