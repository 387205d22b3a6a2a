#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/change_notifier.hpp"
#include "core/generation.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "models/account/account_deletion_status.hpp"
#include "services/account/account_repository.hpp"

namespace lumarex {

class AuthProvider;

// The app-wide state of deleting the account: the last status the service
// answered, whether a call runs, the text of the last service error, and the
// code of the last refused confirmation. One call runs at a time; every
// operation answers whether it succeeded, and listeners hear of the start
// and the end of every call. A sign-out forgets the status, and an answer
// that arrives after it is dropped. Lives on the UI thread.
class AccountDeletionProvider final : public ChangeNotifier {
 public:
  // Both must outlive the provider.
  AccountDeletionProvider(AccountRepository& repository, AuthProvider& auth);
  ~AccountDeletionProvider() override;

  // None until the service answered in this session.
  const std::optional<AccountDeletionStatus>& status() const { return status_; }
  bool busy() const { return busy_; }
  // The service's text of the last failed call; none for other failures.
  const std::optional<std::string>& error() const { return error_; }
  // The trimmed code of the last failed confirmation.
  const std::optional<std::string>& failedCode() const { return failedCode_; }

  // Fetches the status once per session: only with a session token, while
  // nothing runs and no status is held.
  Task<bool> load();
  // Asks for deletion (the service mails a code); also sends a new code.
  Task<bool> requestDeletion();
  // Sends the trimmed code; a code of white space only answers false at
  // once, without a call or a notification.
  Task<bool> confirm(std::string code);
  // Calls a pending or scheduled deletion off.
  Task<bool> cancel();
  // Whether `text`, trimmed, is the code the service refused last.
  bool codeWasRefused(const std::string& text) const;
  // Forgets status, error and refused code, and notifies.
  void reset();

 private:
  using Call = std::function<Task<AccountDeletionStatus>(std::string token)>;
  // Each public request runs in the provider's own scope, so a panel that
  // waits for it may close without cutting it short.
  Task<bool> loadNow();
  Task<bool> requestDeletionNow();
  Task<bool> confirmNow(std::string code);
  Task<bool> cancelNow();
  Task<bool> perform(Call call, std::optional<std::string> code);
  std::optional<std::string> liveToken() const;
  void followSession();

  AccountRepository& repository_;
  AuthProvider& auth_;
  std::optional<AccountDeletionStatus> status_;
  bool busy_ = false;
  std::optional<std::string> error_;
  std::optional<std::string> failedCode_;
  Generation generation_;
  sigc::connection session_;
  TaskScope tasks_;
};

}  // namespace lumarex
