/*
 * Tests the app lock's rules through a provider built over a fake keyring, real preferences and a
 * clock moved by hand. A restart is imitated by destroying the provider and building another over
 * the same stores, so whatever a test sees afterwards must have been written down. Most tests turn
 * the lock on, restart into the locked state and check PINs, then compare the outcome with the
 * failure count in memory and on disk. The later tests make the keyring slow, silent or failing to
 * show how the lock behaves before its record can be read.
 */
#include "providers/device_app_lock_provider.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "../services/app_lock/app_lock_fixture.hpp"
#include "core/task_scope.hpp"
#include "engine/testing/fake_host.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;
using Answer = testing::FakeSecretStore::Answer;
using Kind = SecretStoreError::Kind;
using Store = SecureAppLockStore;
using Outcome = PinCheckOutcome;

constexpr const char* kPin = "123456";
// As long as kPin, so a check with it goes through the full comparison and counts. A shorter one
// is turned down earlier.
constexpr const char* kWrongPin = "654321";

// Counts the sign-outs the lock asks for and does nothing else, so a test can tell a sign-out from
// a mere wait.
class RecordingSession final : public AppLockSession {
 public:
  Task<void> signOutOverAppLock() override {
    ++signOuts;
    co_return;
  }
  int signOuts = 0;
};

// Suspends for ever: a derivation the process never sees finish.
struct Never {
  bool await_ready() const noexcept { return false; }
  // The handle is dropped, so nothing can resume the coroutine. It goes away when the task that
  // owns it is destroyed.
  void await_suspend(std::coroutine_handle<>) const noexcept {}
  void await_resume() const noexcept {}
};

// Holds what outlives a restart, such as the session, the counters and the switches, while
// provider_ is replaced by each build.
class AppLockPolicy : public testing::AppLockFixture {
 protected:
  void TearDown() override {
    // The provider has pointers to the clock and the session, so it goes before the base fixture
    // takes its parts down.
    provider_.reset();
    AppLockFixture::TearDown();
  }

  // A provider of a new start over the same stores, loaded.
  DeviceAppLockProvider& restart() {
    build();
    finish(provider_->load());
    return *provider_;
  }

  // The same, loaded without moving the clock: answers whether the load
  // ended without waiting for the keyring.
  bool restartWithoutWaiting() {
    build();
    auto loading = provider_->load();
    // The task is started by hand and watched for up to two seconds of real time. A load that
    // waits on the keyring cannot end, because time_ stands still.
    loading.start();
    return testing::waitFor([&] { return loading.done(); }, 2000ms);
  }

  void build() {
    // The old provider goes first, then preferences and store are opened anew, so nothing held in
    // memory reaches the next start.
    provider_.reset();
    openPreferences();
    makeStore();
    DeviceAppLockProvider::Services services;
    services.store = store_;
    services.platform = std::make_shared<AppLockPlatform>(nullptr);
    services.session = &session_;
    services.onForget = [this]() -> Task<void> {
      ++forgets_;
      co_return;
    };
    services.clock = &time_;
    // Fast and real: the tests' verifiers use one iteration.
    services.derive = [this](Pbkdf2Input input) -> Task<PinBytes> {
      // Counted before the possible hang, so a test can wait for the moment a comparison begins
      // even if it never ends.
      ++derivations_;
      if (hang_) co_await Never{};
      input.iterations = 1;
      co_return pbkdf2(input);
    };
    provider_ = std::make_unique<DeviceAppLockProvider>(std::move(services));
  }

  DeviceAppLockProvider& lock() { return *provider_; }

  // A lock with the PIN, then a new start: locked.
  DeviceAppLockProvider& lockedWithPin() {
    // Enabling leaves the lock open, so it takes the second start to reach the locked state.
    restart();
    finish(lock().enable(kPin, false));
    return restart();
  }

  Outcome check(const std::string& pin) { return finish(lock().unlockWithPin(pin)); }

  // Opens the preferences again to read what was really stored, then looks for the four lock keys
  // and the keyring item. The delay setting is not part of this check.
  bool storesCleared() {
    openPreferences();
    for (const char* key : {Store::kEnabledKey, Store::kFallbackKey, Store::kFailuresKey, Store::kWaitUntilKey})
      if (prefs_->contains(key)) return false;
    return !keyringItem().has_value();
  }

  engine::FakeHost host_;
  RecordingSession session_;
  int forgets_ = 0;
  int derivations_ = 0;
  // While true, each derivation stops for good after being counted.
  bool hang_ = false;
  std::unique_ptr<DeviceAppLockProvider> provider_;
};

// Follows the lock from off to on, through a restart, a wrong PIN and the right one.
TEST_F(AppLockPolicy, EnabledLockStartsLockedAndTheRightPinUnlocks) {
  restart();
  EXPECT_FALSE(lock().enabled());
  EXPECT_FALSE(lock().locked());
  finish(lock().enable(kPin, false));
  EXPECT_TRUE(lock().enabled());
  EXPECT_FALSE(lock().locked()) << "enabling does not lock";

  lockedWithPin();
  EXPECT_TRUE(lock().locked());
  EXPECT_EQ(lock().pinLength(), 6);
  EXPECT_EQ(check(kWrongPin), Outcome::wrong);
  EXPECT_TRUE(lock().locked());
  EXPECT_EQ(check(kPin), Outcome::accepted);
  EXPECT_FALSE(lock().locked());
  EXPECT_EQ(lock().lockState().failures, 0);
  // The count goes back to 0 in the preferences too; otherwise the next start would bring the
  // earlier failure back.
  EXPECT_EQ(prefs_->getInt(Store::kFailuresKey), 0);
}

TEST_F(AppLockPolicy, EnableRefusesAnUnacceptablePin) {
  restart();
  // Caught by hand because both the argument's name and the message are checked. "12345" is one
  // digit short.
  try {
    finish(lock().enable("12345", false));
    FAIL() << "no error";
  } catch (const AppLockArgumentError& error) {
    EXPECT_EQ(error.name(), "pin");
    EXPECT_NE(std::string(error.what()).find("not an acceptable PIN"), std::string::npos);
  }
  EXPECT_FALSE(lock().enabled());
}

struct ScheduleCase {
  std::int64_t attempt;  // wrong PINs in a row, this one included
  Outcome outcome;
  std::chrono::seconds wait;
};

// GoogleTest finds this by overload and prints it for a failing case in place of the raw bytes of
// the struct.
void PrintTo(const ScheduleCase& c, std::ostream* out) {
  *out << "attempt " << c.attempt;
}

class WaitSchedule : public AppLockPolicy, public ::testing::WithParamInterface<ScheduleCase> {};

// Each case tests one step of the schedule with a single wrong PIN, without going through the
// steps before it.
TEST_P(WaitSchedule, FollowsTheSchedule) {
  const ScheduleCase& c = GetParam();
  restart();
  finish(lock().enable(kPin, false));
  // Stores one failure fewer than the case needs. For attempt 7 it seeds 6, and the wrong PIN
  // below makes 7 and starts the 300 s wait. No wait is seeded, so the check is not held up.
  prefs_->seed(Store::kFailuresKey, c.attempt - 1);
  restart();
  ASSERT_EQ(lock().lockState().failures, c.attempt - 1);

  EXPECT_EQ(check(kWrongPin), c.outcome);
  // The tenth failure ends the lock altogether, so the count and wait checks further down do not
  // apply to it.
  if (c.outcome == Outcome::signedOut) {
    EXPECT_EQ(session_.signOuts, 1);
    EXPECT_EQ(forgets_, 1);
    EXPECT_FALSE(lock().enabled());
    EXPECT_FALSE(lock().locked());
    EXPECT_TRUE(storesCleared());
    return;
  }
  EXPECT_EQ(session_.signOuts, 0);
  EXPECT_EQ(lock().lockState().failures, c.attempt);
  EXPECT_EQ(prefs_->getInt(Store::kFailuresKey), c.attempt);
  if (c.wait > 0s) {
    EXPECT_EQ(lock().waitUntil(), time_.now() + c.wait);
  } else {
    EXPECT_EQ(lock().waitUntil(), std::nullopt);
  }
  // After attempt 7 this gives 3: the tenth wrong PIN signs out.
  EXPECT_EQ(lock().attemptsBeforeSignOut(), 10 - c.attempt);
}

// Four free attempts, then waits of 30, 60, 300 and 900 s. The ninth stays at 900 s and the tenth
// signs out. The lambda names the cases Attempt1 to Attempt10.
INSTANTIATE_TEST_SUITE_P(
    Attempts, WaitSchedule,
    ::testing::Values(ScheduleCase{1, Outcome::wrong, 0s}, ScheduleCase{2, Outcome::wrong, 0s},
                      ScheduleCase{3, Outcome::wrong, 0s}, ScheduleCase{4, Outcome::wrong, 0s},
                      ScheduleCase{5, Outcome::waiting, 30s}, ScheduleCase{6, Outcome::waiting, 60s},
                      ScheduleCase{7, Outcome::waiting, 300s}, ScheduleCase{8, Outcome::waiting, 900s},
                      ScheduleCase{9, Outcome::waiting, 900s}, ScheduleCase{10, Outcome::signedOut, 0s}),
    [](const auto& info) { return "Attempt" + std::to_string(info.param.attempt); });

TEST_F(AppLockPolicy, RightPinDuringAWaitCountsNothing) {
  lockedWithPin();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(check(kWrongPin), Outcome::wrong);
  // Four failures are in, and the fifth starts the first wait, so one attempt is left.
  EXPECT_EQ(lock().attemptsBeforeWait(), 1);
  EXPECT_EQ(check(kWrongPin), Outcome::waiting);
  EXPECT_EQ(lock().waitUntil(), time_.now() + 30s);
  const int derivations = derivations_;

  // Even the right PIN is turned away unread while the wait runs. The failure count stays at 5 and
  // no derivation is started, so the answer does not reveal whether the PIN was right.
  EXPECT_EQ(check(kPin), Outcome::waiting);
  EXPECT_EQ(lock().lockState().failures, 5);
  EXPECT_EQ(prefs_->getInt(Store::kFailuresKey), 5);
  EXPECT_EQ(derivations_, derivations);
  EXPECT_TRUE(lock().locked());

  // The wait is over at exactly 30 s, not one tick later.
  time_.advance(30s);
  EXPECT_EQ(lock().waitUntil(), std::nullopt);
  EXPECT_EQ(check(kPin), Outcome::accepted);
  EXPECT_EQ(lock().lockState().failures, 0);
  // The stored instant is removed on success, so a later start has no old wait to pick up.
  EXPECT_FALSE(prefs_->contains(Store::kWaitUntilKey));
}

TEST_F(AppLockPolicy, ShortPinIsWrongWithoutCounting) {
  lockedWithPin();
  const int derivations = derivations_;
  // The record knows the PIN has six digits, so five cannot match. The answer comes without a
  // derivation and without using up an attempt.
  EXPECT_EQ(check("12345"), Outcome::wrong);
  EXPECT_EQ(lock().lockState().failures, 0);
  EXPECT_EQ(derivations_, derivations);
}

TEST_F(AppLockPolicy, WaitSurvivesARestartOnTheSteadyClock) {
  lockedWithPin();
  // With six failures stored, the next wrong PIN is the seventh and starts a wait of 300 s.
  prefs_->seed(Store::kFailuresKey, std::int64_t{6});
  restart();
  EXPECT_EQ(check(kWrongPin), Outcome::waiting);
  const auto end = *lock().waitUntil();
  EXPECT_EQ(end, time_.now() + 300s);

  time_.advance(100s);
  restart();
  EXPECT_TRUE(lock().locked());
  // The new start keeps the same end instant; it does not begin the 300 s again.
  EXPECT_EQ(lock().waitUntil(), end);
  // Moving the wall clock does not shorten the running wait.
  time_.setWallTime(time_.now() + 1h);
  // 300 s less the 100 s already served leaves 200 s, now counted from the moved wall clock.
  // Measured by the wall clock alone, the end would already lie 3400 s in the past.
  EXPECT_EQ(lock().waitUntil(), time_.now() + 200s);
  EXPECT_EQ(check(kPin), Outcome::waiting);
}

TEST_F(AppLockPolicy, StoredWaitFarAheadIsCapped) {
  lockedWithPin();
  // The wall clock was moved back three hours after the wait was stored.
  prefs_->seed(Store::kWaitUntilKey, formatAppLockInstant(time_.now() + 3h));
  prefs_->seed(Store::kFailuresKey, std::int64_t{8});
  restart();
  // Three hours are cut to 900 s, the longest wait in the schedule, so a clock change cannot lock
  // the user out for longer.
  EXPECT_EQ(lock().waitUntil(), time_.now() + 900s);
  EXPECT_EQ(check(kPin), Outcome::waiting);
  time_.advance(900s);
  EXPECT_EQ(lock().waitUntil(), std::nullopt);
  EXPECT_EQ(check(kPin), Outcome::accepted);
}

TEST_F(AppLockPolicy, CountsWrittenByAnotherProcessAreAdopted) {
  lockedWithPin();
  auto other = otherProcess();
  // Written behind the provider's back, after its load. The check must read the count again: 6 and
  // this failure make 7, hence the 300 s wait.
  runUntilComplete(other->set(Store::kFailuresKey, std::int64_t{6}));
  EXPECT_EQ(check(kWrongPin), Outcome::waiting);
  EXPECT_EQ(lock().lockState().failures, 7);
  EXPECT_EQ(lock().waitUntil(), time_.now() + 300s);
}

TEST_F(AppLockPolicy, StoresClearedElsewhereSignOut) {
  lockedWithPin();
  // Both the keyring record and the enabled mirror have to go. If the mirror alone remained, the
  // lock would count as on with a record that cannot be found.
  keyring_->items.clear();
  auto other = otherProcess();
  for (const char* key : {Store::kEnabledKey, Store::kFailuresKey}) runUntilComplete(other->remove(key));
  // The right PIN does not help, since there is no record left to compare it with and the lock
  // ends in a sign-out.
  EXPECT_EQ(check(kPin), Outcome::signedOut);
  EXPECT_EQ(session_.signOuts, 1);
  EXPECT_EQ(forgets_, 1);
  EXPECT_FALSE(lock().enabled());
}

TEST_F(AppLockPolicy, AttemptCutShortStillCounts) {
  lockedWithPin();
  hang_ = true;
  const int derivations = derivations_;
  {
    auto task = lock().unlockWithPin(kWrongPin);
    task.start();
    // Waits until the comparison has begun. Leaving the block then destroys the task at the point
    // where it hangs.
    ASSERT_TRUE(testing::waitFor([&] { return derivations_ == derivations + 1; }));
    // The process ends while the PIN is being compared.
  }
  provider_.reset();
  hang_ = false;
  restart();
  // The failure was stored before the comparison started. If it were stored afterwards, ending the
  // process in time would give free guesses.
  EXPECT_EQ(lock().lockState().failures, 1);
  // The first wait comes with the fifth failure, and the attempt that was cut short has used one
  // of them.
  EXPECT_EQ(lock().attemptsBeforeWait(), 4);
}

// The lock screen may go while its PIN check waits on the keyring: the
// lock finishes the check all the same.
TEST_F(AppLockPolicy, AScreenThatStopsWaitingLeavesTheUnlockToFinish) {
  lockedWithPin();
  keyring_->answerNext(Answer::later(10s));
  {
    TaskScope screen;
    screen.start([&]() -> Task<void> { co_await lock().unlockWithPin(kPin); }());
    // The keyring request must be under way when the scope closes, or the test would drop a check
    // that had not begun.
    ASSERT_TRUE(testing::waitFor([&] { return keyring_->inFlight() > 0; }));
  }
  time_.advance(10s);
  ASSERT_TRUE(testing::waitFor([&] { return !lock().locked(); }));
  EXPECT_EQ(lock().lockState().failures, 0);
  // The request was carried to its answer and not given up when the screen went away.
  EXPECT_EQ(keyring_->abandoned(), 0);
  restart();
  // A new start reads the stored count, so this shows that the finished check also took back the
  // failure on disk.
  EXPECT_EQ(lock().lockState().failures, 0);
  EXPECT_EQ(check(kPin), Outcome::accepted);
}

// Two checks are started before either has ended. If both read the count at once, each would store
// 1; a total of 2 shows that the second waited for the first.
TEST_F(AppLockPolicy, ChecksRunOneAtATime) {
  lockedWithPin();
  auto first = lock().checkPin(kWrongPin);
  auto second = lock().checkPin(kWrongPin);
  first.start();
  second.start();
  ASSERT_TRUE(testing::waitFor([&] { return first.done() && second.done(); }));
  EXPECT_EQ(first.result(), Outcome::wrong);
  EXPECT_EQ(second.result(), Outcome::wrong);
  EXPECT_EQ(lock().lockState().failures, 2);
}

TEST_F(AppLockPolicy, ChangePinRefusesAnUnacceptablePinBeforeChecking) {
  lockedWithPin();
  const auto calls = keyring_->calls().size();
  // Both arguments are bad, the new PIN because of its letter. The error comes first, so the wrong
  // current PIN is never compared and costs no attempt.
  EXPECT_THROW(finish(lock().changePin(kWrongPin, "12a456")), AppLockArgumentError);
  EXPECT_EQ(keyring_->calls().size(), calls);
  EXPECT_EQ(lock().lockState().failures, 0);

  EXPECT_EQ(finish(lock().changePin(kPin, "9876543")), Outcome::accepted);
  restart();
  EXPECT_EQ(lock().pinLength(), 7);
  // The new PIN has seven digits, so the old one no longer even fits by length.
  EXPECT_EQ(check(kPin), Outcome::wrong);
  EXPECT_EQ(check("9876543"), Outcome::accepted);
}

TEST_F(AppLockPolicy, LongerDelayNeedsThePin) {
  lockedWithPin();
  // The delay starts at 60 s. A longer one weakens the lock and needs the PIN; the same or a
  // shorter one does not.
  EXPECT_TRUE(lock().lockAfterNeedsPin(300s));
  EXPECT_FALSE(lock().lockAfterNeedsPin(60s));
  // Leaving out a PIN that is needed is a mistake of the caller, so it throws and does not count
  // as a wrong PIN.
  EXPECT_THROW(finish(lock().setLockAfter(300s, std::nullopt)), std::logic_error);
  EXPECT_EQ(finish(lock().setLockAfter(300s, std::string(kWrongPin))), Outcome::wrong);
  // A wrong PIN leaves the delay as it was.
  EXPECT_EQ(lock().lockState().lockAfter, 60s);
  EXPECT_EQ(finish(lock().setLockAfter(300s, std::string(kPin))), Outcome::accepted);
  EXPECT_EQ(lock().lockState().lockAfter, 300s);

  const int derivations = derivations_;
  EXPECT_EQ(finish(lock().setLockAfter(0s, std::nullopt)), Outcome::accepted);
  // Going down to 0 s was accepted without any PIN being derived.
  EXPECT_EQ(derivations_, derivations);
  restart();
  EXPECT_EQ(lock().lockState().lockAfter, 0s);
}

TEST_F(AppLockPolicy, DisableKeepsTheDelayForThisRunOnly) {
  lockedWithPin();
  EXPECT_EQ(finish(lock().setLockAfter(300s, std::string(kPin))), Outcome::accepted);
  EXPECT_EQ(finish(lock().disableWithPin(kWrongPin)), Outcome::wrong);
  EXPECT_TRUE(lock().enabled());
  EXPECT_EQ(finish(lock().disableWithPin(kPin)), Outcome::accepted);
  EXPECT_FALSE(lock().enabled());
  EXPECT_FALSE(lock().locked());
  // Turning the lock off clears the stores, but the running provider keeps the chosen delay in
  // memory. After the restart below it is back at the default of 60 s.
  EXPECT_EQ(lock().lockState().lockAfter, 300s);
  EXPECT_TRUE(storesCleared());
  restart();
  EXPECT_FALSE(lock().enabled());
  EXPECT_EQ(lock().lockState().lockAfter, 60s);
}

TEST_F(AppLockPolicy, DelayWhileOffSurvivesARestart) {
  restart();
  // With the lock off there is nothing to weaken, so even ten minutes need no PIN. The value is
  // stored all the same and is there on the next start.
  EXPECT_FALSE(lock().lockAfterNeedsPin(600s));
  EXPECT_EQ(finish(lock().setLockAfter(600s, std::nullopt)), Outcome::accepted);
  restart();
  EXPECT_FALSE(lock().enabled());
  EXPECT_EQ(lock().lockState().lockAfter, 600s);
}

TEST_F(AppLockPolicy, UnreadableRecordStartsLockedAndAnswersUnavailable) {
  restart();
  finish(lock().enable(kPin, false));
  keyring_->answerAll(Answer::fail(Kind::locked));
  restart();
  EXPECT_TRUE(lock().unreadable());
  // The preferences still say the lock is on, so a keyring that cannot be read leads to a locked
  // start, not an open one.
  EXPECT_TRUE(lock().enabled());
  EXPECT_TRUE(lock().locked());
  const int derivations = derivations_;
  // The PIN cannot be compared without the record. The answer differs from wrong, and nothing is
  // derived.
  EXPECT_EQ(check(kPin), Outcome::unavailable);
  EXPECT_EQ(derivations_, derivations);

  keyring_->answerAll(Answer::now());
  // The check reads the record again by itself, so no restart is needed once the keyring answers.
  EXPECT_EQ(check(kPin), Outcome::accepted);
  EXPECT_FALSE(lock().unreadable());
}

// What the stores hold at a start whose keyring answers only after 10 s, and
// the lock before and after that answer.
struct SlowStartCase {
  const char* name;
  // Whether the keyring holds a record with a PIN.
  bool enabledEarlier;
  bool mirror;  // the enabled mirror as the last write left it
  // Expected while the read is still waiting, so it follows the mirror.
  bool lockedAtOnce;
  // Expected after the keyring has answered, so it follows the record.
  bool lockedOnceRead;
};

void PrintTo(const SlowStartCase& c, std::ostream* out) {
  *out << c.name;
}

class SlowKeyringAtStart : public AppLockPolicy, public ::testing::WithParamInterface<SlowStartCase> {};

// The first frame never waits on the keyring: the lock is as the last write
// left it at once, and the record read goes on behind it.
TEST_P(SlowKeyringAtStart, TheLockIsUpAtOnceAndTheRecordLandsLater) {
  const SlowStartCase& c = GetParam();
  restart();
  if (c.enabledEarlier) finish(lock().enable(kPin, false));
  // Sets the mirror apart from what enable() wrote, which lets a case have a record and a mirror
  // that disagree.
  runUntilComplete(prefs_->set(Store::kEnabledKey, c.mirror));
  keyring_->answerNext(Answer::later(10s));
  ASSERT_TRUE(restartWithoutWaiting()) << "the start waited for the keyring";
  EXPECT_TRUE(lock().readingRecord());
  EXPECT_EQ(lock().locked(), c.lockedAtOnce);
  // A lock that is up before its record arrives counts as unreadable; one that starts open does
  // not.
  EXPECT_EQ(lock().unreadable(), c.lockedAtOnce);

  time_.advance(10s);
  ASSERT_TRUE(testing::waitFor([&] { return !lock().readingRecord(); }));
  // A late answer is an ordinary one: the record is neither unreadable nor lost, and no sign-out
  // follows.
  EXPECT_FALSE(lock().unreadable());
  EXPECT_FALSE(lock().lost());
  EXPECT_EQ(lock().locked(), c.lockedOnceRead);
  if (c.lockedOnceRead) EXPECT_EQ(check(kPin), Outcome::accepted);
  EXPECT_EQ(session_.signOuts, 0);
}

// In the last case the lock starts open because the mirror says off, then closes after 10 s when
// the record turns out to have a PIN.
INSTANTIATE_TEST_SUITE_P(Cases, SlowKeyringAtStart,
                         ::testing::Values(SlowStartCase{"LockOn", true, true, true, true},
                                           SlowStartCase{"LockOff", false, false, false, false},
                                           // The mirror missed the last write: the record still locks.
                                           SlowStartCase{"RecordWithoutMirror", true, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A lock turned on while the start's read still waits on the keyring is not
// undone by the older record that read brings.
TEST_F(AppLockPolicy, ALockTurnedOnWhileTheStartReadsIsKept) {
  restart();
  keyring_->answerNext(Answer::later(10s));
  ASSERT_TRUE(restartWithoutWaiting());
  ASSERT_TRUE(lock().readingRecord());
  ASSERT_FALSE(lock().enabled());
  // Started while the first read is still out. That read can bring just the older state without a
  // PIN, and it must not replace the new one.
  auto enabling = lock().enable(kPin, false);
  enabling.start();
  time_.advance(10s);
  ASSERT_TRUE(testing::waitFor([&] { return enabling.done() && !lock().readingRecord(); }));
  // Throws again whatever enabling may have thrown; done() alone would also be true after a
  // failure.
  enabling.result();
  EXPECT_TRUE(lock().enabled());
  EXPECT_TRUE(lock().lockState().pin);
  restart();
  EXPECT_TRUE(lock().locked());
  EXPECT_EQ(check(kPin), Outcome::accepted);
}

// Coming back to the window reads an unreadable record again, never while a
// read still waits on the keyring, and never asks the keyring to unlock;
// only the user's request does.
TEST_F(AppLockPolicy, ResumeReadsWithoutPilingUpAndOnlyTheUserUnlocks) {
  restart();
  finish(lock().enable(kPin, false));
  // No request gets an answer from here on, so the read begun at the next start stays open.
  keyring_->answerAll(Answer::silent());
  ASSERT_TRUE(restartWithoutWaiting());
  ASSERT_TRUE(lock().unreadable());
  ASSERT_TRUE(lock().readingRecord());
  // Counts the reads of the lock's own record and leaves other keyring calls aside.
  auto lookups = [&] {
    return std::count(keyring_->calls().begin(), keyring_->calls().end(), std::string("lookup ") + Store::kSecretKey);
  };
  const auto before = lookups();
  // Five returns to the window in a row, each passing through inactive first. None may add a
  // lookup behind the one still waiting.
  for (int i = 0; i < 5; ++i) {
    lock().didChangeAppLifecycleState(AppLifecycleState::inactive);
    lock().didChangeAppLifecycleState(AppLifecycleState::resumed);
  }
  EXPECT_EQ(lookups(), before);
  EXPECT_EQ(std::count(keyring_->calls().begin(), keyring_->calls().end(), std::string("unlock")), 0);

  // The keyring never answers that read; the next return to the window
  // reads again, and this time it answers.
  time_.advance(125s);
  ASSERT_TRUE(testing::waitFor([&] { return !lock().readingRecord(); }));
  // The read was given up without an answer. That ends readingRecord but leaves the lock as
  // unreadable as before.
  EXPECT_TRUE(lock().unreadable());
  keyring_->answerAll(Answer::now());
  lock().didChangeAppLifecycleState(AppLifecycleState::inactive);
  lock().didChangeAppLifecycleState(AppLifecycleState::resumed);
  ASSERT_TRUE(testing::waitFor([&] { return !lock().readingRecord(); }));
  EXPECT_FALSE(lock().unreadable());
  // Even the return that read the record successfully did so without asking for an unlock.
  EXPECT_EQ(std::count(keyring_->calls().begin(), keyring_->calls().end(), std::string("unlock")), 0);
}

TEST_F(AppLockPolicy, TheUsersUnlockAsksTheKeyringThenReadsAgain) {
  restart();
  finish(lock().enable(kPin, false));
  keyring_->answerAll(Answer::fail(Kind::locked));
  restart();
  ASSERT_TRUE(lock().unreadable());
  // The keyring refuses, so the call answers false and the lock stays unreadable for another try.
  EXPECT_FALSE(finish(lock().unlockKeyring()));
  EXPECT_TRUE(lock().unreadable());
  keyring_->answerAll(Answer::now());
  EXPECT_TRUE(finish(lock().unlockKeyring()));
  EXPECT_FALSE(lock().unreadable());
  // One unlock request for each of the two calls; the restart and the record reads added none.
  EXPECT_EQ(std::count(keyring_->calls().begin(), keyring_->calls().end(), std::string("unlock")), 2);
  EXPECT_EQ(check(kPin), Outcome::accepted);
}

TEST_F(AppLockPolicy, LostRecordAnswersUnavailableAndForgetSignsOut) {
  restart();
  finish(lock().enable(kPin, false));
  // The lock is on, and the record the keyring gives has no PIN. (No record
  // at all is a keyring that hides it: unreadable, not lost.)
  keyring_->items[Store::kSecretKey] = AppLockState().toJson().dump();
  restart();
  EXPECT_TRUE(lock().lost());
  EXPECT_TRUE(lock().locked());
  EXPECT_EQ(check(kPin), Outcome::unavailable);
  EXPECT_FALSE(finish(lock().recoverLostLock("reason")));
  // With no PIN to compare, forgetting it is the way out. It turns the lock off at the price of a
  // sign-out.
  finish(lock().forgetPin());
  EXPECT_EQ(session_.signOuts, 1);
  EXPECT_FALSE(lock().enabled());
  EXPECT_FALSE(lock().locked());
}

TEST_F(AppLockPolicy, BiometricsAreInertAndTheUnauthorizedHookDeclines) {
  lockedWithPin();
  EXPECT_EQ(lock().biometricKind(), std::nullopt);
  EXPECT_FALSE(finish(lock().unlockWithBiometrics("r")));
  EXPECT_FALSE(finish(lock().disableWithBiometrics("r")));
  EXPECT_FALSE(finish(lock().confirmWithBiometrics("r")));
  // The PIN is checked before biometrics are looked at, so a wrong one counts as a failure here as
  // well.
  EXPECT_EQ(finish(lock().turnOnBiometrics(kWrongPin, "r")), Outcome::wrong);
  EXPECT_EQ(lock().lockState().failures, 1);
  // The right PIN passes, but there is no biometric kind to turn on, so the answer is unavailable
  // and not accepted.
  EXPECT_EQ(finish(lock().turnOnBiometrics(kPin, "r")), Outcome::unavailable);
  EXPECT_FALSE(finish(lock().handleUnauthorized()));
}

}  // namespace
}  // namespace lumarex
