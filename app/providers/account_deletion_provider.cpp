/*
 * Runs the account deletion calls one at a time and keeps their outcome for listeners. Each public
 * operation starts a private coroutine in the task scope, which makes its own checks and then goes
 * through perform(), where the busy flag, error and status are handled. A generation token taken
 * before the call shows afterwards whether the session ended or the state was reset meanwhile; if
 * so, the answer is discarded.
 */
#include "providers/account_deletion_provider.hpp"

#include <exception>
#include <utility>

#include "core/trim_white_space.hpp"
#include "providers/auth_provider.hpp"
#include "services/api/api_exception.hpp"

namespace lumarex {

AccountDeletionProvider::AccountDeletionProvider(AccountRepository& repository, AuthProvider& auth)
    : repository_(repository), auth_(auth) {
  session_ = auth_.signal_changed().connect([this] { followSession(); });
}

AccountDeletionProvider::~AccountDeletionProvider() {
  session_.disconnect();
}

void AccountDeletionProvider::followSession() {
  if (auth_.isAuthenticated()) return;
  if (status_ || error_ || failedCode_) {
    reset();
  } else if (busy_) {
    // Nothing to forget yet, but the answer on its way is the old session's.
    generation_.next();
  }
}

std::optional<std::string> AccountDeletionProvider::liveToken() const {
  const auto& token = auth_.token();
  if (!token || token->empty()) return std::nullopt;
  return token;
}

// The call is taken by value so that what it captured lives in this coroutine's frame until the
// answer arrives. The code is given only by confirm.
Task<bool> AccountDeletionProvider::perform(Call call, std::optional<std::string> code) {
  const auto token = liveToken();
  if (!token || busy_) co_return false;
  const Generation::Token started = generation_.current();
  // Set before the first suspension, so a second operation started while this one waits is turned
  // away above.
  busy_ = true;
  error_.reset();
  notifyListeners();

  std::optional<AccountDeletionStatus> answer;
  std::optional<std::string> error;
  try {
    answer = co_await call(*token);
  } catch (const ApiException& failure) {
    error = failure.primaryMessage();
  } catch (const std::exception&) {
    // Not the service's word: the panel says the generic failure text.
  }
  // Cleared before the generation check, because a dropped answer must still free the provider for
  // the next call.
  busy_ = false;
  if (!generation_.isCurrent(started)) {
    // The session ended meanwhile: what the call answered belongs to it.
    notifyListeners();
    co_return false;
  }
  if (answer) {
    status_ = std::move(answer);
    failedCode_.reset();
  } else {
    error_ = std::move(error);
    // Operations other than confirm pass no code, so their failure clears a code remembered
    // earlier.
    failedCode_ = std::move(code);
  }
  notifyListeners();
  // Moving from an optional leaves it engaged, so this is still true after the answer went into
  // status_.
  co_return answer.has_value();
}

Task<bool> AccountDeletionProvider::load() {
  return tasks_.run(loadNow(), "The account deletion request failed");
}

Task<bool> AccountDeletionProvider::requestDeletion() {
  return tasks_.run(requestDeletionNow(), "The account deletion request failed");
}

Task<bool> AccountDeletionProvider::confirm(std::string code) {
  return tasks_.run(confirmNow(std::move(code)), "The account deletion request failed");
}

Task<bool> AccountDeletionProvider::cancel() {
  return tasks_.run(cancelNow(), "The account deletion request failed");
}

Task<bool> AccountDeletionProvider::loadNow() {
  // Answers false when a status is already held, so false here does not mean that a fetch failed.
  if (!liveToken() || busy_ || status_) co_return false;
  co_return co_await perform([this](std::string token) { return repository_.fetchDeletionStatus(std::move(token)); },
                             std::nullopt);
}

Task<bool> AccountDeletionProvider::requestDeletionNow() {
  co_return co_await perform([this](std::string token) { return repository_.requestDeletion(std::move(token)); },
                             std::nullopt);
}

Task<bool> AccountDeletionProvider::confirmNow(std::string code) {
  // One trimmed copy is both sent and remembered, so codeWasRefused() compares like with like.
  std::string trimmedCode(trimWhiteSpace(code, WhiteSpace::unicode));
  if (trimmedCode.empty()) co_return false;
  co_return co_await perform(
      [this, trimmedCode](std::string token) { return repository_.confirmDeletion(trimmedCode, std::move(token)); },
      trimmedCode);
}

Task<bool> AccountDeletionProvider::cancelNow() {
  co_return co_await perform([this](std::string token) { return repository_.cancelDeletion(std::move(token)); },
                             std::nullopt);
}

bool AccountDeletionProvider::codeWasRefused(const std::string& text) const {
  return failedCode_ && *failedCode_ == trimWhiteSpace(text, WhiteSpace::unicode);
}

void AccountDeletionProvider::reset() {
  // Outdates a call still running. busy_ stays as it is, since that call clears it on its return.
  generation_.next();
  status_.reset();
  error_.reset();
  failedCode_.reset();
  notifyListeners();
}

}  // namespace lumarex
