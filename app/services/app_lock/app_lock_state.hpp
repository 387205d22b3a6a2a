#pragma once

#include <chrono>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "services/app_lock/pin_hash.hpp"

namespace lumarex {

using AppLockInstant = Clock::WallTime;

// The instant in UTC as "2026-03-01T09:30:00.250Z": milliseconds always,
// three more digits when the microseconds are not zero.
std::string formatAppLockInstant(AppLockInstant instant);
// An ISO-8601 date and time (UTC when it names no zone); none when unparsable.
std::optional<AppLockInstant> parseAppLockInstant(std::string_view text);

// The app lock's one record per installation.
struct AppLockState {
  std::optional<PinHash> pin;
  // Opaque; carried unchanged through every copy and write, never set here.
  std::optional<std::string> handle;
  std::optional<std::int64_t> pinLength;
  bool useBiometrics = false;
  std::optional<std::string> biometricEnrollment;
  std::chrono::microseconds lockAfter = std::chrono::seconds(60);
  std::int64_t failures = 0;
  std::optional<AppLockInstant> waitUntil;

  // A record with a verifier or a handle is a lock that is on.
  bool hasLock() const { return pin.has_value() || handle.has_value(); }

  // All eight keys, in the stored order, missing values as null.
  nlohmann::ordered_json toJson() const;
  // Never fails on a wrong type: such a field takes its default.
  static AppLockState fromJson(const nlohmann::json& object);

  struct Changes {
    std::optional<PinHash> pin;
    std::optional<bool> useBiometrics;
    std::optional<std::string> biometricEnrollment;
    bool clearBiometricEnrollment = false;
    std::optional<std::chrono::microseconds> lockAfter;
    std::optional<std::int64_t> failures;
    std::optional<AppLockInstant> waitUntil;
    bool clearWaitUntil = false;
  };
  // The given fields replaced; the clear flags win; handle and pinLength kept.
  AppLockState copyWith(Changes changes) const;

  bool operator==(const AppLockState&) const = default;
};

// What the stores say about wrong PINs right now.
struct AppLockCounters {
  // The stores answered, hold no record, and the lock is not marked on.
  bool removed = false;
  std::int64_t failures = 0;
  std::optional<AppLockInstant> waitUntil;

  bool operator==(const AppLockCounters&) const = default;
};

// The lock is on but its record cannot be read now.
class AppLockUnreadable : public std::exception {
 public:
  const char* what() const noexcept override { return "AppLockUnreadable"; }
};

// The lock is on but no usable record exists.
class AppLockLost : public std::exception {
 public:
  const char* what() const noexcept override { return "AppLockLost"; }
};

}  // namespace lumarex
