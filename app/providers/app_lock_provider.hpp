#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/change_notifier.hpp"
#include "core/task.hpp"
#include "services/app_lock/app_lock_state.hpp"
#include "services/app_lock/pin_check_outcome.hpp"

namespace lumarex {

// A call given an argument it cannot use; names the argument.
class AppLockArgumentError : public std::invalid_argument {
 public:
  AppLockArgumentError(std::string name, const std::string& message)
      : std::invalid_argument("Invalid argument (" + name + "): " + message), name_(std::move(name)) {}
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// The app lock as the screens see it: whether it is on and covering the
// app, the wait after wrong PINs, and the PIN operations. Notifies after
// every change of what it reports.
class AppLockProvider : public ChangeNotifier {
 public:
  virtual bool enabled() const = 0;
  virtual bool locked() const = 0;
  virtual std::optional<AppLockInstant> waitUntil() const = 0;
  virtual int attemptsBeforeWait() const = 0;
  virtual int attemptsBeforeSignOut() const = 0;
  // The lock is on but its record cannot be read now: the keyring is
  // locked, or has not answered yet.
  virtual bool unreadable() const { return false; }
  // The number of digits the lock screen asks for.
  virtual int pinLength() const = 0;

  virtual Task<PinCheckOutcome> checkPin(std::string pin) = 0;
  virtual Task<PinCheckOutcome> unlockWithPin(std::string pin) = 0;
  virtual Task<void> enable(std::string pin, bool useBiometrics) = 0;
  virtual Task<PinCheckOutcome> changePin(std::string current, std::string next) = 0;
  virtual Task<PinCheckOutcome> disableWithPin(std::string pin) = 0;
  virtual Task<PinCheckOutcome> setLockAfter(std::chrono::microseconds delay, std::optional<std::string> pin) = 0;
  virtual bool lockAfterNeedsPin(std::chrono::microseconds delay) const = 0;
  virtual Task<void> forgetPin() = 0;
  // The session's hook for HTTP 401 answers; true would mean "handled here".
  virtual Task<bool> handleUnauthorized() = 0;
};

}  // namespace lumarex
