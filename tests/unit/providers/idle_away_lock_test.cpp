/*
 * Checks when a device app lock closes by itself: after too long without activity, on return after
 * too long away from the app, and what an action that sends the user out of the app does to both
 * limits. A rig builds a real provider over fakes; the provider hands its observer to a scripted
 * watch, tests send lifecycle states through that observer, and one manual clock serves as both
 * clock and timer source. Time therefore moves only when a test moves it. Most rules sit in a
 * table of scripts run by one parameterized test; separate tests cover the lock turned off,
 * unlocking, failed or abandoned actions and an unreadable record.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/testing/manual_time.hpp"
#include "fakes/memory_app_lock_store.hpp"
#include "providers/device_app_lock_provider.hpp"
#include "services/app_lock/pin_hash.hpp"
#include "support/wait.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;
using State = AppLifecycleState;

class NoSession final : public AppLockSession {
 public:
  Task<void> signOutOverAppLock() override { co_return; }
};

class ScriptedWatch final : public AppLockActivityWatch {
 public:
  // Keeps the observer so that a test can play the platform and report lifecycle states itself.
  // The parameter hides the member of the same name, hence the explicit this.
  void start(Observer observer) override { this->observer = std::move(observer); }
  Observer observer;
};

// An action that stays away until the test lets it return.
class Away {
 public:
  // Never ready, so an awaiting coroutine always suspends and leaves its handle for release().
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) { waiting_ = waiting; }
  void await_resume() const noexcept {}
  // The handle is cleared before the resume, so the resumed coroutine may await this object again
  // and store a new one. Call it only while a coroutine is suspended here: resuming an empty
  // handle is undefined.
  void release() { std::exchange(waiting_, {}).resume(); }

 private:
  std::coroutine_handle<> waiting_;
};

constexpr const char* kPin = "123456";

// A provider on the manual clock with the lock turned on and unlocked.
struct Rig {
  explicit Rig(std::chrono::seconds lockAfter, bool turnedOn = true) {
    // The delay has to be in the stored record before reload(), because the provider gets it by
    // loading that record.
    store->record.lockAfter = lockAfter;
    reload();
    if (turnedOn) runUntilComplete(provider->enable(kPin, false));
  }

  // A new start over the same record.
  void reload() {
    // The old provider goes first, while everything it points to still exists, so two providers
    // never share the watch and the clock.
    provider.reset();
    DeviceAppLockProvider::Services services;
    services.store = store;
    services.platform = std::make_shared<AppLockPlatform>(nullptr);
    services.session = &session;
    services.onForget = []() -> Task<void> { co_return; };
    services.clock = &time;
    services.derive = [](Pbkdf2Input input) -> Task<PinBytes> {
      // One iteration keeps the PIN hash quick. Enabling and unlocking both derive through this
      // function, so the hashes still match.
      input.iterations = 1;
      co_return pbkdf2(input);
    };
    services.activity = &watch;
    services.timers = &time;
    provider = std::make_unique<DeviceAppLockProvider>(std::move(services));
    runUntilComplete(provider->load());
  }

  // Needs the observer that the provider registers during reload(). This also works with the lock
  // off, as the test with turnedOn false relies on.
  void leave(State state = State::inactive) { watch.observer.lifecycle(state); }
  void back() { watch.observer.lifecycle(State::resumed); }
  void wait(std::chrono::milliseconds by) { time.advance(by); }
  bool locked() const { return provider->locked(); }

  // Starts an away action; `away` lets it return.
  Task<void> startAway() {
    // The lambda captures this, so the rig must stay in place and outlive the task.
    auto task = provider->whileAwayFromApp([this]() -> Task<void> { co_await away; });
    // Runs the action up to its wait on `away`, so the away time has begun when this returns.
    // Callers must hold on to the returned task: dropping it ends the away time.
    task.start();
    return task;
  }

  // The provider holds plain pointers to time, session and watch. They are declared before it and
  // so are destroyed after it; keep that order.
  ManualTime time;
  std::shared_ptr<testing::MemoryAppLockStore> store = std::make_shared<testing::MemoryAppLockStore>();
  NoSession session;
  ScriptedWatch watch;
  std::unique_ptr<DeviceAppLockProvider> provider;
  Away away;
};

struct IdleAwayCase {
  std::string name;
  std::chrono::seconds lockAfter;
  // Runs on a rig that is enabled and unlocked. A failed ASSERT inside a script leaves only the
  // script, and the test body still compares the final state.
  std::function<void(Rig&)> script;
  bool locked;
};

// Gives the readable case name in failure output, since the generated test names carry only an
// index.
void PrintTo(const IdleAwayCase& c, std::ostream* out) {
  *out << c.name;
}

class IdleAndAwayLock : public ::testing::TestWithParam<IdleAwayCase> {};

TEST_P(IdleAndAwayLock, LocksExactlyWhenEitherClockReachesTheLimit) {
  const IdleAwayCase& c = GetParam();
  Rig rig(c.lockAfter);
  ASSERT_FALSE(rig.locked());
  // Guards the cases that expect an open lock: without a running watch they would pass for the
  // wrong reason.
  ASSERT_TRUE(rig.provider->idleWatchRuns());
  c.script(rig);
  EXPECT_EQ(rig.locked(), c.locked);
  if (rig.locked()) EXPECT_FALSE(rig.provider->idleWatchRuns()) << "the idle watch stops with the lock";
}

// Away for `gone`, with the idle lock kept out of it by input just before.
std::function<void(Rig&)> awayFor(std::chrono::seconds gone, State state = State::inactive) {
  return [gone, state](Rig& rig) {
    rig.leave(state);
    rig.wait(gone);
    rig.back();
  };
}

// Sends no lifecycle event, so only the idle check can lock here.
std::function<void(Rig&)> idleFor(std::chrono::seconds idle) {
  return [idle](Rig& rig) { rig.wait(idle); };
}

// The pairs one second apart fix both limits as inclusive. Away time is measured against the delay
// itself, while the idle limit is 300 s for delays of 0 and 60 s and 900 s for a delay of 900 s.
INSTANTIATE_TEST_SUITE_P(
    Table, IdleAndAwayLock,
    ::testing::Values(IdleAwayCase{"delay 0: any return after leaving locks", 0s, awayFor(0s), true},
                      IdleAwayCase{"delay 0: hidden then paused locks on return", 0s,
                                   [](Rig& rig) {
                                     rig.leave(State::hidden);
                                     rig.leave(State::paused);
                                     rig.wait(1s);
                                     rig.back();
                                   },
                                   true},
                      IdleAwayCase{"delay 0: a return without leaving keeps it open", 0s, [](Rig& rig) { rig.back(); },
                                   false},
                      IdleAwayCase{"delay 0: idle 299 s", 0s, idleFor(299s), false},
                      IdleAwayCase{"delay 0: idle 300 s", 0s, idleFor(300s), true},
                      IdleAwayCase{"delay 60: away 59 s", 60s, awayFor(59s), false},
                      IdleAwayCase{"delay 60: away 60 s", 60s, awayFor(60s), true},
                      IdleAwayCase{"delay 60: idle 299 s", 60s, idleFor(299s), false},
                      IdleAwayCase{"delay 60: idle 300 s", 60s, idleFor(300s), true},
                      IdleAwayCase{"delay 900: away 899 s", 900s, awayFor(899s), false},
                      IdleAwayCase{"delay 900: away 900 s", 900s, awayFor(900s), true},
                      IdleAwayCase{"delay 900: idle 899 s", 900s, idleFor(899s), false},
                      IdleAwayCase{"delay 900: idle 900 s", 900s, idleFor(900s), true},
                      IdleAwayCase{"wall clock set back while idle: the next check locks", 60s,
                                   [](Rig& rig) {
                                     rig.wait(20s);
                                     // Only 35 s pass on the timers, far below 300 s, so the lock
                                     // comes from the clock going backwards. The last 15 s must be
                                     // enough for a check to fire.
                                     rig.time.setWallTime(rig.time.now() - 1h);
                                     rig.wait(15s);
                                   },
                                   true},
                      IdleAwayCase{"wall clock set forward past the threshold while idle", 60s,
                                   [](Rig& rig) {
                                     rig.time.setWallTime(rig.time.now() + 301s);
                                     rig.wait(15s);
                                   },
                                   true},
                      IdleAwayCase{"wall clock set back while away: locks on return", 900s,
                                   [](Rig& rig) {
                                     rig.leave();
                                     // The return appears to come an hour before the leaving. A
                                     // plain comparison would give a negative time, below 900 s,
                                     // and stay open; the case expects a lock instead.
                                     rig.time.setWallTime(rig.time.now() - 1h);
                                     rig.back();
                                   },
                                   true},
                      IdleAwayCase{"suspended while away: the wall clock decides", 60s,
                                   [](Rig& rig) {
                                     rig.leave(State::hidden);
                                     // The timers advance by only 1 s, below the 60 s delay, so
                                     // the two hours must be seen through the wall clock.
                                     rig.time.setWallTime(rig.time.now() + 2h);
                                     rig.wait(1s);
                                     rig.back();
                                   },
                                   true},
                      IdleAwayCase{"a file dialog for 5 minutes", 0s,
                                   [](Rig& rig) {
                                     auto task = rig.startAway();
                                     rig.leave();
                                     // Five minutes would reach the idle limit, and with delay 0
                                     // any return would lock. The running action holds off both.
                                     rig.wait(5min);
                                     rig.away.release();
                                     rig.back();
                                     ASSERT_TRUE(task.done());
                                   },
                                   false},
                      IdleAwayCase{"a file dialog for 11 minutes locks", 0s,
                                   [](Rig& rig) {
                                     auto task = rig.startAway();
                                     rig.leave();
                                     rig.wait(9min);
                                     ASSERT_FALSE(rig.locked()) << "the idle check waits for the allowance";
                                     // 9 + 2 minutes make 660 s, past the 600 s allowance for an
                                     // away action.
                                     rig.wait(2min);
                                     rig.away.release();
                                     rig.back();
                                     ASSERT_TRUE(task.done());
                                   },
                                   true},
                      IdleAwayCase{"the window back before the 11-minute dialog returns", 0s,
                                   [](Rig& rig) {
                                     auto task = rig.startAway();
                                     rig.leave();
                                     rig.time.setWallTime(rig.time.now() + 11min);
                                     // The return arrives while the action is still pending, so
                                     // the overrun has to be judged here and not when the action
                                     // ends.
                                     rig.back();
                                     ASSERT_TRUE(rig.locked()) << "an overrun away action locks on return";
                                     rig.away.release();
                                   },
                                   true},
                      IdleAwayCase{"the idle check inside an away action before 600 s", 0s,
                                   [](Rig& rig) {
                                     auto task = rig.startAway();
                                     rig.wait(599s);
                                     ASSERT_FALSE(rig.locked());
                                     // 599 s + 15 s = 614 s: the lock may come at the first check
                                     // after 600 s rather than exactly on it.
                                     rig.wait(15s);
                                     ASSERT_TRUE(rig.locked()) << "past the allowance the idle check locks";
                                     rig.away.release();
                                   },
                                   true},
                      IdleAwayCase{"nested away actions count from the first", 0s,
                                   [](Rig& rig) {
                                     auto first = rig.startAway();
                                     rig.wait(5min);
                                     // Declared before the task that waits on it, so it outlives
                                     // that task.
                                     Away inner;
                                     auto second =
                                         rig.provider->whileAwayFromApp([&]() -> Task<void> { co_await inner; });
                                     second.start();
                                     // 630 s have passed since the first action began but only 330
                                     // s since the second. Counted from the second, the allowance
                                     // would not be used up.
                                     rig.wait(5min + 30s);
                                     EXPECT_EQ(rig.provider->expectingCount(), 2);
                                     inner.release();
                                     rig.away.release();
                                   },
                                   true},
                      IdleAwayCase{"a slideshow noting activity for 20 minutes", 60s,
                                   [](Rig& rig) {
                                     // 120 steps of 10 s make 1200 s, four times the idle limit,
                                     // yet no gap between two notes exceeds 10 s.
                                     for (int step = 0; step < 120; ++step) {
                                       rig.wait(10s);
                                       rig.provider->noteActivity();
                                     }
                                   },
                                   false}),
    [](const ::testing::TestParamInfo<IdleAwayCase>& info) { return "case" + std::to_string(info.index); });

TEST(IdleAndAwayLockOff, RunsNoTimerAndRecordsNothingThatLocksLater) {
  Rig rig(0s, false);
  EXPECT_FALSE(rig.provider->enabled());
  EXPECT_FALSE(rig.provider->idleWatchRuns());
  EXPECT_EQ(rig.time.pendingTimers(), 0u);
  // With delay 0 a remembered leaving would lock on the next return, so the return after enabling
  // shows whether this one was recorded.
  rig.leave(State::hidden);
  rig.wait(1h);
  rig.provider->noteActivity();
  EXPECT_EQ(rig.time.pendingTimers(), 0u);
  runUntilComplete(rig.provider->enable(kPin, false));
  rig.back();
  EXPECT_FALSE(rig.locked()) << "leaving while the lock was off is not a reason to lock";
  EXPECT_TRUE(rig.provider->idleWatchRuns());

  // Turning it off again stops the watch.
  runUntilComplete(rig.provider->disable());
  EXPECT_EQ(rig.time.pendingTimers(), 0u);
}

TEST(IdleAndAwayLockUnlock, TheIdleWatchRestartsFromTheUnlock) {
  Rig rig(60s);
  rig.wait(300s);
  ASSERT_TRUE(rig.locked());
  rig.wait(1h);  // locked: nothing runs
  EXPECT_EQ(rig.time.pendingTimers(), 0u);
  EXPECT_EQ(runUntilComplete(rig.provider->unlockWithPin(kPin)), PinCheckOutcome::accepted);
  EXPECT_TRUE(rig.provider->idleWatchRuns());
  // 299 s stay open only if the count began at the unlock; counted from any earlier moment, the
  // hour spent locked would already exceed the limit.
  rig.wait(299s);
  EXPECT_FALSE(rig.locked());
  rig.wait(1s);
  EXPECT_TRUE(rig.locked());
}

TEST(IdleAndAwayLockAway, AnActionsErrorIsPassedOnAndStillEndsTheAwayTime) {
  Rig rig(0s);
  rig.leave();
  auto task = rig.provider->whileAwayFromApp([]() -> Task<void> {
    throw std::runtime_error("portal gone");
    // Never reached, but it makes the lambda a coroutine, so the error is thrown inside the task
    // and not by the call that creates it.
    co_return;
  });
  EXPECT_THROW(runUntilComplete(std::move(task)), std::runtime_error);
  EXPECT_EQ(rig.provider->expectingCount(), 0);
  rig.back();
  EXPECT_FALSE(rig.locked()) << "the away time ended with the action";
}

TEST(IdleAndAwayLockAway, AnAbandonedActionEndsItsAwayTime) {
  Rig rig(0s);
  {
    // The task is destroyed at the end of this block while still suspended, and `away` is not
    // released afterwards.
    auto task = rig.startAway();
    EXPECT_EQ(rig.provider->expectingCount(), 1);
  }  // the caller went away while the dialog was open
  EXPECT_EQ(rig.provider->expectingCount(), 0);
  EXPECT_FALSE(rig.provider->expectingOverran());
  rig.leave();
  rig.back();
  EXPECT_TRUE(rig.locked()) << "leaving the app after the action counts again";
}

TEST(IdleAndAwayLockRecord, AnUnreadableRecordIsReadAgainOnEachReturn) {
  Rig rig(60s);
  rig.store->unreadable = true;
  // The flag is set first so that the new provider's load meets the unreadable record. The
  // provider then starts locked.
  rig.reload();
  DeviceAppLockProvider& lock = *rig.provider;
  ASSERT_TRUE(lock.unreadable());
  ASSERT_TRUE(lock.locked());
  for (int round = 0; round < 2; ++round) {
    // Taken anew in each round, so every return has to cause a read of its own.
    const int reads = rig.store->reads;
    rig.leave();
    rig.back();
    EXPECT_TRUE(testing::waitFor([&] { return rig.store->reads == reads + 1; }));
    EXPECT_TRUE(lock.unreadable());
  }
  rig.store->unreadable = false;
  rig.leave();
  rig.back();
  EXPECT_TRUE(testing::waitFor([&] { return !lock.unreadable(); }));
  // The PIN set before the failure still opens the lock, so the failed reads did not cost the
  // stored record.
  EXPECT_EQ(runUntilComplete(lock.unlockWithPin(kPin)), PinCheckOutcome::accepted);
}

TEST(WhileAwayFromAppTest, WithoutALockTheActionLivesUntilItsTaskEnds) {
  std::size_t seen = 0;
  // The task starts only when awaited, after the call has returned: the
  // capture must still be there then.
  Task<void> task = whileAwayFromApp(nullptr, [&seen, text = std::string(64, 'x')]() -> Task<void> {
    seen = text.size();
    co_return;
  });
  runUntilComplete(std::move(task));
  EXPECT_EQ(seen, 64u);
}

}  // namespace
}  // namespace lumarex
