#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "core/timers.hpp"
#include "services/app_lock/app_lock_store.hpp"
#include "services/secrets/secret_store.hpp"
#include "services/session/session_token_store.hpp"

namespace lumarex {

// The record in the desktop keyring, with mirrors of the enabled flag and
// the counters in the preferences, and a copy there while the keyring copy
// could not be written and read back. The mirrors are written before the
// keyring copy and the enabled flag last, so a count is never lost to a
// keyring that fails half-way.
class SecureAppLockStore final : public AppLockStore {
 public:
  struct Options {
    // A keyring answer is awaited for `firstWait`, then up to `laterWait`
    // more; no answer by then counts as a failed call. The lock's record is
    // read before the window shows, so a hung keyring must not hold it.
    std::chrono::milliseconds firstWait{3000};
    std::chrono::milliseconds laterWait{120000};
  };

  struct Services {
    std::shared_ptr<SecretStore> secrets;
    PreferencesSource preferences;
    // Whether this start is the first after an installation.
    std::function<Task<bool>()> isFreshInstall;
    // Must outlive the store.
    Timers* timers = nullptr;
  };

  SecureAppLockStore(Services services, Options options);
  explicit SecureAppLockStore(Services services) : SecureAppLockStore(std::move(services), Options()) {}

  Task<AppLockState> read() override;
  Task<AppLockCounters> readCounters() override;
  Task<void> write(AppLockState record, bool resetCounters = false) override;
  Task<void> clear() override;
  Task<bool> lockedAtLastWrite() override;
  Task<void> unlockKeyring() override;

  static inline constexpr const char* kSecretKey = "lumarex.app_lock";
  static inline constexpr const char* kEnabledKey = "app_lock.enabled";
  static inline constexpr const char* kFallbackKey = "app_lock.state";
  static inline constexpr const char* kFailuresKey = "app_lock.failures";
  static inline constexpr const char* kWaitUntilKey = "app_lock.wait_until";

  // What every operation shares, so one still waiting on the keyring when
  // the store goes finishes against live objects.
  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The record with the larger count and later wait of the preference mirrors.
AppLockState withMirroredCounters(AppLockState record, const PreferencesStore& preferences);

}  // namespace lumarex
