#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/change_notifier.hpp"
#include "core/generation.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "models/account/two_factor_records.hpp"
#include "services/account/two_factor_repository.hpp"
#include "services/api/api_exception.hpp"

namespace lumarex {

class AuthProvider;

// The account's 2-step state as every 2-step screen sees it: the last known
// status, a set-up in progress, the recovery codes just issued, and the
// outcome of the last operation. One service operation runs at a time; a
// sign-out forgets everything, and an answer that arrives after it is
// dropped. The set-up secret and the codes live only here, in memory, and
// are wiped when they are dropped. Lives on the UI thread.
class TwoFactorProvider final : public ChangeNotifier {
 public:
  // Both must outlive the provider.
  TwoFactorProvider(TwoFactorRepository& repository, AuthProvider& auth);
  ~TwoFactorProvider() override;

  const std::optional<TwoFactorStatus>& status() const { return status_; }
  const std::optional<TwoFactorEnrolment>& enrolment() const { return enrolment_; }
  const std::optional<std::vector<std::string>>& recoveryCodes() const { return recoveryCodes_; }
  bool busy() const { return busy_; }
  bool loadAttempted() const { return loadAttempted_; }
  bool passwordRequired() const { return passwordRequired_; }
  bool failed() const { return failed_; }
  // None: show the generic failure text.
  const std::optional<std::string>& errorMessage() const { return errorMessage_; }
  bool outcomeUncertain() const { return outcomeUncertain_; }
  std::uint64_t generation() const { return generation_.current(); }

  // Fetches the status while none is known, or always with `force`.
  Task<void> load(bool force = false);
  Task<bool> beginEnrolment(std::optional<std::string> password = std::nullopt);
  // True when 2-step is on afterwards, also when an uncertain failure turns
  // out to have enabled it (its codes are then not known).
  Task<bool> confirmEnrolment(std::string code);
  void cancelEnrolment();
  Task<bool> disable(std::string code);
  Task<bool> regenerateRecoveryCodes(std::string code);
  Task<bool> cancelRemoval();
  Task<bool> remindLater();
  Task<bool> stopReminders();
  void clearRecoveryCodes();
  // Hands the recovery codes just issued to `show` and forgets them once it
  // has ended, also when whoever asked stopped waiting meanwhile. Nothing
  // happens while no codes are held.
  using ShowCodes = std::function<Task<void>(std::vector<std::string> codes)>;
  Task<void> showRecoveryCodes(ShowCodes show);
  // Forgets everything; operations still running lose their effects.
  void reset();

  // The first text of the first non-empty field list, else the message when
  // it is not empty, else none.
  static std::optional<std::string> messageFor(const ApiException& error);

 private:
  using Action = std::function<Task<void>(std::string token)>;
  // Each public request runs in the provider's own scope, so a screen that
  // waits for it may close without cutting it short.
  Task<void> loadNow(bool force);
  Task<bool> beginEnrolmentNow(std::optional<std::string> password);
  Task<bool> confirmEnrolmentNow(std::string code);
  Task<bool> disableNow(std::string code);
  Task<bool> regenerateRecoveryCodesNow(std::string code);
  Task<bool> cancelRemovalNow();
  Task<bool> remindLaterNow();
  Task<bool> stopRemindersNow();
  Task<void> showRecoveryCodesNow(ShowCodes show);
  Task<bool> perform(Action action);
  Task<void> refreshStatus(std::optional<TwoFactorStatus> fallback);
  std::optional<std::string> liveToken() const;
  void clear();
  void dropEnrolment();
  void dropRecoveryCodes();
  void followSession();

  TwoFactorRepository& repository_;
  AuthProvider& auth_;
  std::optional<TwoFactorStatus> status_;
  std::optional<TwoFactorEnrolment> enrolment_;
  std::optional<std::vector<std::string>> recoveryCodes_;
  bool busy_ = false;
  bool loadAttempted_ = false;
  bool passwordRequired_ = false;
  bool failed_ = false;
  std::optional<std::string> errorMessage_;
  bool outcomeUncertain_ = false;
  Generation generation_;
  sigc::connection session_;
  TaskScope tasks_;
};

}  // namespace lumarex
