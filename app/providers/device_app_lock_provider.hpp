#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/app_lifecycle_state.hpp"
#include "core/async_queue.hpp"
#include "core/clock.hpp"
#include "core/generation.hpp"
#include "core/task_scope.hpp"
#include "core/timers.hpp"
#include "providers/app_lock_provider.hpp"
#include "providers/neighbours/app_lock_access.hpp"
#include "services/app_lock/app_lock_platform.hpp"
#include "services/app_lock/app_lock_store.hpp"
#include "services/app_lock/biometric_unlock.hpp"
#include "services/app_lock/pin_hash.hpp"

namespace lumarex {

// The signed-in session as the lock needs it.
class AppLockSession {
 public:
  virtual ~AppLockSession() = default;
  // Ends the session and discards its private local data; throws when it
  // could not.
  virtual Task<void> signOutOverAppLock() = 0;
};

// Where the lock learns that the user is there: the main window's lifecycle
// and every pointer and key event. The default watches nothing.
class AppLockActivityWatch {
 public:
  struct Observer {
    std::function<void(AppLifecycleState)> lifecycle;
    std::function<void()> activity;
  };
  virtual ~AppLockActivityWatch() = default;
  // Once loaded: report from now on, for the rest of the process.
  virtual void start(Observer) {}
};

// A moment on both clocks: the wall clock can be moved by the user, the
// steady one stops across a suspend; a decision takes both.
struct AppLockStamp {
  Clock::WallTime wall;
  Clock::MonotonicTime steady;
  bool operator==(const AppLockStamp&) const = default;
};

// The app lock over the record store: the PIN checks run one at a time,
// count wrong PINs in the stores before comparing (so an attempt cut short
// still counts), impose the waits of the schedule, and end the session at
// the tenth wrong PIN in a row. Every time decision is taken on the wall
// clock and a steady clock, so moving the wall clock cannot shorten a wait.
// It also locks by itself: after a stretch without input (idle lock) and
// when the user comes back after leaving the app for the lock delay (away
// lock); either clock reaching a limit, or the wall clock running backwards,
// is enough to lock.
class DeviceAppLockProvider final : public AppLockProvider, public AppLockAccess {
 public:
  struct Services {
    std::shared_ptr<AppLockStore> store;
    std::shared_ptr<AppLockPlatform> platform;
    std::shared_ptr<BiometricUnlock> biometrics = std::make_shared<LocalAuthBiometricUnlock>();
    // Must outlive the provider.
    AppLockSession* session = nullptr;
    // The composition root's forget action; its errors reach the caller.
    std::function<Task<void>()> onForget;
    // Must outlive the provider.
    const Clock* clock = nullptr;
    PinDerivation derive = deriveOnCpuLane;
    // Must outlive the provider; none watches nothing.
    AppLockActivityWatch* activity = nullptr;
    // Runs the idle check; must outlive the provider. None tracks no input:
    // no idle lock, and leaving the app raises the privacy cover instead.
    Timers* timers = nullptr;
  };

  explicit DeviceAppLockProvider(Services services);
  ~DeviceAppLockProvider() override;

  Task<void> load();

  bool enabled() const override;
  bool locked() const override { return locked_; }
  std::optional<AppLockInstant> waitUntil() const override;
  int attemptsBeforeWait() const override;
  int attemptsBeforeSignOut() const override;
  int pinLength() const override;
  const AppLockState& lockState() const { return lockState_; }
  bool unreadable() const override { return unreadable_; }
  // A read of the record waits on the store (at the start, on the keyring).
  bool readingRecord() const { return readsRunning_ > 0; }
  bool lost() const { return lost_; }
  bool deviceAuthAvailable() const { return deviceAuthAvailable_; }
  bool covered() const { return covered_; }
  bool biometricsChanged() const { return biometricsChanged_; }
  std::optional<BiometricKind> biometricKind() const { return biometricKind_; }

  Task<PinCheckOutcome> checkPin(std::string pin) override;
  Task<PinCheckOutcome> unlockWithPin(std::string pin) override;
  Task<void> enable(std::string pin, bool useBiometrics) override;
  Task<PinCheckOutcome> changePin(std::string current, std::string next) override;
  Task<PinCheckOutcome> disableWithPin(std::string pin) override;
  Task<void> disable();
  Task<void> forgetPin() override;
  Task<PinCheckOutcome> setLockAfter(std::chrono::microseconds delay, std::optional<std::string> pin) override;
  bool lockAfterNeedsPin(std::chrono::microseconds delay) const override;
  Task<bool> handleUnauthorized() override;

  // Biometric operations; inert where no biometric kind is offered.
  Task<bool> unlockWithBiometrics(std::string reason);
  Task<bool> disableWithBiometrics(std::string reason);
  Task<bool> confirmWithBiometrics(std::string reason);
  Task<PinCheckOutcome> turnOnBiometrics(std::string pin, std::string reason);
  Task<void> turnOffBiometrics();
  Task<bool> recoverLostLock(std::string reason);

  // Reads the record again after it was unreadable; answers whether it now
  // is. Also used when the user comes back to the app. Never prompts.
  Task<bool> readAgain();
  // The user asked to unlock the keyring: its unlock prompt may show, then
  // the record is read again; answers whether it now is readable.
  Task<bool> unlockKeyring();

  // Locks the app.
  void lock();

  // Input or something playing without input: the idle lock waits anew.
  void noteActivity() override;
  // Runs an action that leaves the window (a system file dialog) without
  // the away lock; an action running longer than the allowance locks when
  // it returns. The action's error is passed on.
  Task<void> expecting(std::function<Task<void>()> action);
  Task<void> whileAwayFromApp(std::function<Task<void>()> action) override { return expecting(std::move(action)); }
  bool awayFromApp() const override { return expectingCount_ > 0; }
  void didChangeAppLifecycleState(AppLifecycleState state);
  // The idle check the timer runs.
  void checkIdle();
  bool expectingOverran() const;
  bool awayLongEnough(std::optional<AppLockStamp> since) const;
  bool tracksInput() const { return services_.timers != nullptr; }
  bool idleWatchRuns() const { return idleTimer_.active(); }
  int expectingCount() const { return expectingCount_; }

  // Wrong PINs in a row before the first wait, and before the sign-out.
  static inline constexpr int kFirstWaitAt = 5;
  static inline constexpr int kSignOutAt = 10;
  static inline constexpr std::chrono::seconds kIdleCheckEvery{15};
  static inline constexpr std::chrono::seconds kShortestIdle{300};
  static inline constexpr std::chrono::seconds kAwayAllowance{600};
  // A wait read back from the stores is never trusted beyond this.
  static inline constexpr std::chrono::seconds kLongestWait{900};
  // The wait after the n-th wrong PIN in a row; none below the first wait.
  static std::optional<std::chrono::seconds> waitAfter(std::int64_t failures);

 private:
  // Each request runs in the provider's own scope, so a screen or dialog that
  // waits for it may close without cutting it short: a PIN check's count, a
  // record write and a sign-out land while the provider lives.
  Task<void> loadNow();
  Task<PinCheckOutcome> checkPinNow(std::string pin);
  Task<PinCheckOutcome> unlockWithPinNow(std::string pin);
  Task<void> enableNow(std::string pin, bool useBiometrics);
  Task<PinCheckOutcome> changePinNow(std::string current, std::string next);
  Task<PinCheckOutcome> disableWithPinNow(std::string pin);
  Task<void> disableNow();
  Task<void> forgetPinNow();
  Task<PinCheckOutcome> setLockAfterNow(std::chrono::microseconds delay, std::optional<std::string> pin);
  Task<PinCheckOutcome> turnOnBiometricsNow(std::string pin);
  Task<void> turnOffBiometricsNow();
  Task<bool> recoverLostLockNow(std::string reason);
  Task<bool> readAgainNow();
  Task<bool> unlockKeyringNow();
  Task<PinCheckOutcome> runCheck(std::string pin);
  void adoptStoredCounters(const AppLockCounters& counters);
  void lockAfterRead(bool wasEnabled);
  void resumeWait();
  void clearWait();
  void unlock();
  void watchIdleness();
  // Activity now, away stamps cleared, the idle watch running.
  void restartWatch();
  AppLockStamp stampNow() const;
  void endExpecting();
  struct AwayTurn {
    DeviceAppLockProvider* provider;
    LifeToken life;
    ~AwayTurn();
  };

  Services services_;
  AppLockState lockState_;
  bool locked_ = false;
  bool covered_ = false;
  bool unreadable_ = false;
  bool lost_ = false;
  bool deviceAuthAvailable_ = false;
  bool biometricsChanged_ = false;
  // Set once `load` has set the lock up; reads after it notify.
  bool loaded_ = false;
  int readsRunning_ = 0;
  int recordReads_ = 0;
  std::optional<BiometricKind> biometricKind_;
  std::optional<Clock::MonotonicTime> waitStarted_;
  std::optional<std::chrono::microseconds> waitLength_;
  // PIN checks take turns here; shared so a turn outlives a provider that
  // went while it waited.
  std::shared_ptr<AsyncQueue> checks_ = std::make_shared<AsyncQueue>();
  AppLockActivityWatch noWatch_;
  std::optional<AppLockStamp> lastActivity_;
  std::optional<AppLockStamp> awaySince_;
  int expectingCount_ = 0;
  std::optional<AppLockStamp> expectingSince_;
  Timer idleTimer_;
  // Guards the activity watch's callbacks and the away turns of `expecting`,
  // which may outlive the provider.
  LifeGuard life_;
  TaskScope tasks_;
};

}  // namespace lumarex
