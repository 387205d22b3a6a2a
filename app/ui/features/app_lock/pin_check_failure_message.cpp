/*
 * Turns a PIN check that did not unlock into one localized sentence, using the lock's current
 * state as well as the outcome. The checks run in a fixed order and the first that applies
 * returns. A small formatter writes the countdown, and a separate lookup names the biometric
 * kinds.
 */
#include "ui/features/app_lock/pin_check_failure_message.hpp"

#include <algorithm>

namespace lumarex::ui {

std::string appLockRemainingText(std::chrono::microseconds left) {
  // A deadline that has just passed gives 0 or less and still shows "0:01"; 65 seconds show
  // "1:05".
  const auto seconds =
      std::clamp<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(left).count(), 1, 86'400);
  const std::int64_t rest = seconds % 60;
  return std::to_string(seconds / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

std::string pinCheckFailureMessage(const AppLocalizations& texts, const AppLockProvider& lock, const Clock& clock,
                                   PinCheckOutcome outcome, bool signedIn) {
  // A running wait outranks the outcome, even unavailable.
  if (const auto until = lock.waitUntil()) {
    return texts.appLockWaitMessage(
        appLockRemainingText(std::chrono::duration_cast<std::chrono::microseconds>(*until - clock.now())));
  }
  if (outcome == PinCheckOutcome::unavailable) {
    return lock.unreadable() ? texts.appLockKeyringLockedMessage() : texts.appLockUnavailable();
  }
  if (outcome == PinCheckOutcome::signedOut) return texts.appLockTooManyWrongPins();
  const int beforeWait = lock.attemptsBeforeWait();
  // With 4 or more tries before the wait, no count is given and the plain text at the end is used.
  if (beforeWait >= 1 && beforeWait <= 3) return texts.appLockWrongPinAttemptsLeft(beforeWait);
  const int beforeSignOut = lock.attemptsBeforeSignOut();
  if (beforeWait == 0 && beforeSignOut > 0) {
    return signedIn ? texts.appLockWrongPinSignOutLeft(beforeSignOut) : texts.appLockWrongPinResetLeft(beforeSignOut);
  }
  return texts.appLockWrongPin();
}

std::string biometricKindLabel(const AppLocalizations& texts, BiometricKind kind) {
  switch (kind) {
    case BiometricKind::face:
      return texts.appLockBiometricFace();
    case BiometricKind::fingerprint:
      return texts.appLockBiometricFingerprint();
  }
  return texts.appLockBiometricGeneric();
}

}  // namespace lumarex::ui
