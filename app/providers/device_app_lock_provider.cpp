/*
 * Guards the app with a PIN: it keeps the lock record in lockState_, sets locked_ after enough
 * idle time or time in the background, and counts failed PINs toward waits and finally a sign-out.
 * load() comes first, since it starts the record's read and hooks up the lifecycle and input
 * callbacks. Public coroutines mostly hand a private twin ending in Now to tasks_, and the twins
 * call one another directly. PIN checks take turns through checks_, so that the count, the wait
 * and the stored record move together. A lock whose record is unreadable or lost still counts as
 * on.
 */
#include "providers/device_app_lock_provider.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "core/async.hpp"
#include "core/log.hpp"

namespace lumarex {

namespace {

using std::chrono::microseconds;

}  // namespace

DeviceAppLockProvider::DeviceAppLockProvider(Services services) : services_(std::move(services)) {
  if (!services_.store || !services_.platform || !services_.biometrics || !services_.session || !services_.onForget ||
      !services_.clock || !services_.derive)
    throw std::invalid_argument("DeviceAppLockProvider needs all of its services");
  // The activity watch may be left out; pointing it at noWatch_ lets load() call start() without a
  // null test.
  if (!services_.activity) services_.activity = &noWatch_;
}

DeviceAppLockProvider::~DeviceAppLockProvider() {
  // Turns the tokens held by the activity callbacks and by AwayTurn false, so that one outliving
  // the provider does not touch it.
  life_.revoke();
}

// Picks the wait by how far the count is past kFirstWaitAt: that failure itself gives 30 s, the
// next 60 s, then 300 s, and the position is capped so that later ones stay at 900 s. Below
// kFirstWaitAt there is no wait.
std::optional<std::chrono::seconds> DeviceAppLockProvider::waitAfter(std::int64_t failures) {
  static constexpr std::chrono::seconds kSchedule[] = {std::chrono::seconds(30), std::chrono::seconds(60),
                                                       std::chrono::seconds(300), std::chrono::seconds(900)};
  if (failures < kFirstWaitAt) return std::nullopt;
  const auto position = std::min<std::int64_t>(failures - kFirstWaitAt, std::size(kSchedule) - 1);
  return kSchedule[position];
}

// An unreadable or lost record counts as a lock that is on, so a failing keyring keeps the app
// covered instead of opening it.
bool DeviceAppLockProvider::enabled() const {
  return lockState_.hasLock() || unreadable_ || lost_;
}

int DeviceAppLockProvider::attemptsBeforeWait() const {
  // Clamped because failures go on past kFirstWaitAt: two beyond it gives 0, not -2.
  return static_cast<int>(std::clamp<std::int64_t>(kFirstWaitAt - lockState_.failures, 0, kFirstWaitAt));
}

int DeviceAppLockProvider::attemptsBeforeSignOut() const {
  return static_cast<int>(std::clamp<std::int64_t>(kSignOutAt - lockState_.failures, 0, kSignOutAt));
}

int DeviceAppLockProvider::pinLength() const {
  return lockState_.pin ? lockState_.pin->length : 6;
}

// Gives the end of the wait in terms of the present wall clock, or nothing once it is over. A wait
// started in this process is measured on the monotonic clock, so setting the wall clock forward
// does not shorten it: 60 s with 20 s run ends 40 s from now.
std::optional<AppLockInstant> DeviceAppLockProvider::waitUntil() const {
  if (!lockState_.waitUntil) return std::nullopt;
  const auto wallNow = services_.clock->now();
  if (waitStarted_ && waitLength_) {
    const auto ran = std::chrono::duration_cast<microseconds>(services_.clock->monotonicNow() - *waitStarted_);
    const auto remaining = *waitLength_ - ran;
    if (remaining < microseconds(1)) return std::nullopt;
    return wallNow + remaining;
  }
  // Without a monotonic start there is just the stored wall time to go by. The cap keeps a clock
  // that was set back from stretching the wait beyond kLongestWait.
  if (*lockState_.waitUntil > wallNow) {
    const auto ahead = std::chrono::duration_cast<microseconds>(*lockState_.waitUntil - wallNow);
    return wallNow + std::min<microseconds>(ahead, kLongestWait);
  }
  return std::nullopt;
}

// Rebuilds the monotonic start from the stored wall time, since a monotonic reading means nothing
// to the next process. Needed after lockState_ takes a waitUntil from the store.
void DeviceAppLockProvider::resumeWait() {
  const auto wallNow = services_.clock->now();
  if (!lockState_.waitUntil || *lockState_.waitUntil <= wallNow) return;
  const auto ahead = std::chrono::duration_cast<microseconds>(*lockState_.waitUntil - wallNow);
  waitStarted_ = services_.clock->monotonicNow();
  waitLength_ = std::min<microseconds>(ahead, kLongestWait);
}

void DeviceAppLockProvider::clearWait() {
  waitStarted_.reset();
  waitLength_.reset();
}

Task<void> DeviceAppLockProvider::load() {
  return tasks_.run(loadNow(), "App lock not loaded");
}

Task<void> DeviceAppLockProvider::loadNow() {
  bool lockedBefore = false;
  try {
    lockedBefore = co_await services_.store->lockedAtLastWrite();
  } catch (...) {
    log::failure("App lock state not read from the preferences", std::current_exception());
  }
  // The record is read without holding the first frame up: a store that
  // answers at once is taken now; a keyring that is slow, or waits on its
  // unlock prompt, leaves the lock as the last write left it (on: locked and
  // unreadable) until it answers.
  tasks_.start(readAgainNow(), "App lock record not read");
  // recordReads_ still at 0 means that no answer has come, or that the read failed with an error
  // other than unreadable or lost. Once an answer has come, the older preference must not override
  // it.
  if (recordReads_ == 0 && lockedBefore) unreadable_ = true;
  biometricKind_ = co_await services_.biometrics->availableKind();
  // A start with the lock on begins locked. This also picks up a record that arrived while the
  // biometric kind was awaited, because readAgainNow() leaves locking to load() until loaded_ is
  // set.
  locked_ = enabled();
  resumeWait();
  services_.activity->start({.lifecycle =
                                 [life = life_.token(), this](AppLifecycleState state) {
                                   if (life) didChangeAppLifecycleState(state);
                                 },
                             .activity =
                                 [life = life_.token(), this] {
                                   if (life) noteActivity();
                                 }});
  watchIdleness();
  loaded_ = true;
  co_await services_.platform->setProtected(enabled());
  notifyListeners();
}

void DeviceAppLockProvider::lock() {
  if (!enabled() || locked_) return;
  locked_ = true;
  watchIdleness();
  notifyListeners();
}

// Takes both clocks because either can miss time: the wall clock can be set back, and a monotonic
// clock may stand still while the machine sleeps. The checks below lock as soon as one of them
// shows enough time.
AppLockStamp DeviceAppLockProvider::stampNow() const {
  return {.wall = services_.clock->now(), .steady = services_.clock->monotonicNow()};
}

void DeviceAppLockProvider::noteActivity() {
  if (!tracksInput()) return;
  lastActivity_ = stampNow();
  watchIdleness();
}

// Keeps the idle timer running just while input is tracked, the lock is on and the app is open.
// Call it after changing locked_ or anything enabled() depends on; a timer already running is left
// alone.
void DeviceAppLockProvider::watchIdleness() {
  if (tracksInput() && enabled() && !locked_) {
    if (!idleTimer_.active())
      idleTimer_ = services_.timers->every(std::chrono::duration_cast<Timers::Duration>(kIdleCheckEvery),
                                           [this] { checkIdle(); });
  } else {
    idleTimer_.cancel();
  }
}

// Forgets the old away time, which would otherwise lock again at the next resume. The second
// watchIdleness() is for the case without input tracking, where noteActivity() returns early.
void DeviceAppLockProvider::restartWatch() {
  awaySince_.reset();
  noteActivity();
  watchIdleness();
}

void DeviceAppLockProvider::checkIdle() {
  if (!tracksInput() || !enabled() || locked_) return;
  // An expected action, such as one that leaves the app, holds idle locking off until it has used
  // up kAwayAllowance.
  if (expectingCount_ > 0 && !expectingOverran()) return;
  // With no input seen yet, the first check starts the count instead of locking.
  if (!lastActivity_) {
    lastActivity_ = stampNow();
    return;
  }
  // The floor applies to idle time alone: a lockAfter of zero locks at once on return from the
  // background, but here it still leaves kShortestIdle between inputs.
  const microseconds threshold = std::max<microseconds>(lockState_.lockAfter, kShortestIdle);
  const auto now = stampNow();
  const auto wallIdle = now.wall - lastActivity_->wall;
  const auto steadyIdle = now.steady - lastActivity_->steady;
  // Stays open just when both clocks are under the threshold. With a threshold of 5 minutes, 4 on
  // the wall and 5 steady locks, and so does a negative wall time, which means the clock was set
  // back.
  if (wallIdle >= microseconds::zero() && wallIdle < threshold && steadyIdle < threshold) return;
  lock();
}

// No start time means not away. With lockAfter at zero even an absence of 0 s is long enough,
// since 0 < 0 fails.
bool DeviceAppLockProvider::awayLongEnough(std::optional<AppLockStamp> since) const {
  if (!since) return false;
  const auto now = stampNow();
  const auto wallAway = now.wall - since->wall;
  const auto steadyAway = now.steady - since->steady;
  return !(wallAway >= microseconds::zero() && wallAway < lockState_.lockAfter && steadyAway < lockState_.lockAfter);
}

// Measured from the start of the first of several overlapping actions, so a later one does not
// extend the allowance. A wall clock set back counts as overrun.
bool DeviceAppLockProvider::expectingOverran() const {
  if (!expectingSince_) return false;
  const auto now = stampNow();
  const auto wallSince = now.wall - expectingSince_->wall;
  return wallSince < microseconds::zero() || wallSince >= kAwayAllowance ||
         now.steady - expectingSince_->steady >= kAwayAllowance;
}

void DeviceAppLockProvider::didChangeAppLifecycleState(AppLifecycleState state) {
  if (state != AppLifecycleState::resumed) {
    // Keeps the earliest stamp: leaving can pass through several states, and a later one must not
    // restart the away time. Nothing is stamped during an expected action, which has its own
    // allowance.
    if (enabled() && expectingCount_ == 0 && !awaySince_) awaySince_ = stampNow();
    return;
  }
  const auto since = std::exchange(awaySince_, std::nullopt);
  const bool uncovered = std::exchange(covered_, false);
  bool lockedNow = false;
  if (enabled() && !locked_) {
    // While an expected action still runs, its allowance decides instead of lockAfter, so a short
    // trip outside the app does not lock even with a delay of zero.
    lockedNow = expectingCount_ == 0 ? awayLongEnough(since) : expectingOverran();
    if (lockedNow) {
      locked_ = true;
      watchIdleness();
    }
  }
  // Read again without prompting, and not while a read still waits on the
  // keyring: its answer comes anyway.
  if (unreadable_ && readsRunning_ == 0) tasks_.start(readAgainNow(), "App lock record not read again");
  if (uncovered || lockedNow) notifyListeners();
}

// Runs an action during which leaving the app is expected. Overlapping calls are counted, and the
// action is held in this coroutine's frame, so its captures live until it ends.
Task<void> DeviceAppLockProvider::expecting(std::function<Task<void>()> action) {
  if (expectingCount_++ == 0) expectingSince_ = stampNow();
  // Ends the away time however the action ends: returned, failed, or
  // abandoned with its caller.
  const AwayTurn turn{this, life_.token()};
  co_await action();
}

DeviceAppLockProvider::AwayTurn::~AwayTurn() {
  // A provider gone meanwhile has nothing left to account for.
  if (life) provider->endExpecting();
}

void DeviceAppLockProvider::endExpecting() {
  // Asked before expectingSince_ is reset, since without a start expectingOverran() answers false.
  const bool overran = expectingOverran();
  if (--expectingCount_ == 0) expectingSince_.reset();
  // Time spent away for the action is settled here and must not count against lockAfter at the
  // next resume.
  awaySince_.reset();
  if (overran && enabled() && !locked_) {
    locked_ = true;
    watchIdleness();
    notifyListeners();
  }
}

Task<bool> DeviceAppLockProvider::readAgain() {
  return tasks_.run(readAgainNow(), "App lock record not read");
}

// Reads the stored record into lockState_ and answers whether the lock is usable. Unreadable and
// lost are recorded as states; other errors go to the caller and leave the state as it was.
Task<bool> DeviceAppLockProvider::readAgainNow() {
  ++readsRunning_;
  // A copy to compare with after the await, which shows whether lockState_ changed while the store
  // was answering.
  const AppLockState asked = lockState_;
  AppLockState record;
  bool lostNow = false;
  bool unreadableNow = false;
  try {
    record = co_await services_.store->read();
  } catch (const AppLockUnreadable&) {
    unreadableNow = true;
  } catch (const AppLockLost&) {
    lostNow = true;
  } catch (...) {
    // Without this, a failed read would look as if it were still running, and a resume would not
    // start another.
    --readsRunning_;
    throw;
  }
  --readsRunning_;
  ++recordReads_;
  // The user changed the lock while the keyring was slow to answer (turned
  // it on at the start): what they did is newer than what was read.
  if (lockState_ != asked) co_return !unreadable_ && !lost_;
  // Taken before the flags change, so that lockAfterRead() can tell a lock that shows up now from
  // one already known.
  const bool wasEnabled = enabled();
  if (unreadableNow) {
    // A record that stays unreadable over several reads tells the listeners once, not at each
    // resume.
    const bool changed = !unreadable_;
    unreadable_ = true;
    if (loaded_ && changed) lockAfterRead(wasEnabled);
    co_return false;
  }
  if (lostNow) {
    unreadable_ = false;
    lost_ = true;
    // recoverLostLockNow() relies on this answer to offer the device's own authentication in place
    // of the lost PIN.
    deviceAuthAvailable_ = co_await services_.biometrics->deviceAuthAvailable();
    if (loaded_) lockAfterRead(wasEnabled);
    co_return false;
  }
  lockState_ = std::move(record);
  unreadable_ = false;
  resumeWait();
  if (loaded_) lockAfterRead(wasEnabled);
  co_return true;
}

void DeviceAppLockProvider::lockAfterRead(bool wasEnabled) {
  // A lock the record shows only now (its record was read after the first
  // frame) covers the app from now on, as it would have from the start.
  if (enabled() && !wasEnabled && !locked_) {
    locked_ = true;
    watchIdleness();
    // Runs to its end on its own: the platform's protection is set even as the provider goes.
    spawn(services_.platform->setProtected(true), "App lock protection not set");
  }
  notifyListeners();
}

Task<bool> DeviceAppLockProvider::unlockKeyring() {
  return tasks_.run(unlockKeyringNow(), "The keyring not unlocked");
}

Task<bool> DeviceAppLockProvider::unlockKeyringNow() {
  co_await services_.store->unlockKeyring();
  co_return co_await readAgainNow();
}

// Merges by taking the later wait and the higher count, so neither goes down. The store can be
// ahead because runCheck() writes an attempt before comparing: with 3 in memory and 4 stored, the
// count becomes 4; the other way round it stays 4.
void DeviceAppLockProvider::adoptStoredCounters(const AppLockCounters& counters) {
  AppLockState::Changes changes;
  bool adopted = false;
  const bool laterWait = counters.waitUntil && (!lockState_.waitUntil || *counters.waitUntil > *lockState_.waitUntil);
  if (laterWait) {
    changes.waitUntil = counters.waitUntil;
    adopted = true;
  }
  if (counters.failures > lockState_.failures) {
    changes.failures = counters.failures;
    adopted = true;
  }
  if (!adopted) return;
  lockState_ = lockState_.copyWith(std::move(changes));
  if (laterWait) resumeWait();
  notifyListeners();
}

Task<PinCheckOutcome> DeviceAppLockProvider::checkPin(std::string pin) {
  return tasks_.run(checkPinNow(std::move(pin)), "The PIN check failed");
}

Task<PinCheckOutcome> DeviceAppLockProvider::checkPinNow(std::string pin) {
  // The queue first: it must outlive the turn, even if the provider goes.
  auto checks = checks_;
  // Held until this coroutine ends. Two checks side by side would both start from the same count
  // and record two attempts as one.
  auto turn = co_await checks->acquire();
  co_return co_await runCheck(std::move(pin));
}

// Runs one check while its caller holds the turn. Failures left over from before are settled
// first, then a running wait, then the PIN's form; an attempt refused at these steps is not
// counted.
Task<PinCheckOutcome> DeviceAppLockProvider::runCheck(std::string pin) {
  if (lost_) co_return PinCheckOutcome::unavailable;
  if (unreadable_) {
    const bool readable = co_await readAgainNow();
    if (!readable) co_return PinCheckOutcome::unavailable;
  }
  if (!lockState_.pin) co_return PinCheckOutcome::wrong;

  std::optional<AppLockCounters> counters;
  // Counters that cannot be read do not stop the check: it goes on with the counts in memory.
  try {
    counters = co_await services_.store->readCounters();
  } catch (...) {
    log::failure("App lock counters not read", std::current_exception());
  }
  if (counters) {
    if (counters->removed) {
      co_await forgetPinNow();
      co_return PinCheckOutcome::signedOut;
    }
    adoptStoredCounters(*counters);
  }
  // Catches a sign-out that was cut short: the last failure is stored before forgetPinNow() runs,
  // so the next check finds the limit reached and finishes the job without comparing.
  if (lockState_.failures >= kSignOutAt) {
    co_await forgetPinNow();
    co_return PinCheckOutcome::signedOut;
  }
  if (waitUntil()) co_return PinCheckOutcome::waiting;
  if (!isAcceptableAppLockPin(pin)) co_return PinCheckOutcome::wrong;

  // Counted before comparing: an attempt whose comparison never ends (the
  // process is ended meanwhile) must not be free.
  const std::int64_t attempt = lockState_.failures + 1;
  // Writes a copy with the new count; lockState_ itself keeps the old one until the comparison has
  // ended.
  co_await services_.store->write(lockState_.copyWith({.failures = attempt}));
  // A copy, because lockState_ may be replaced while the comparison is awaited.
  const PinHash verifier = *lockState_.pin;
  const bool right = co_await verifier.matches(std::move(pin), services_.derive);

  if (right) {
    lockState_ = lockState_.copyWith({.failures = 0, .clearWaitUntil = true});
    clearWait();
    co_await services_.store->write(lockState_, true);
    notifyListeners();
    co_return PinCheckOutcome::accepted;
  }
  if (attempt < kSignOutAt) {
    const auto wait = waitAfter(attempt);
    AppLockState::Changes changes{.failures = attempt};
    // The wait is kept twice: as a wall time that goes into the record for the next process, and
    // below as a monotonic start and length for this one.
    if (wait) changes.waitUntil = services_.clock->now() + *wait;
    lockState_ = lockState_.copyWith(std::move(changes));
    if (wait) {
      waitStarted_ = services_.clock->monotonicNow();
      waitLength_ = *wait;
    } else {
      clearWait();
    }
    co_await services_.store->write(lockState_);
    notifyListeners();
    co_return wait ? PinCheckOutcome::waiting : PinCheckOutcome::wrong;
  }
  lockState_ = lockState_.copyWith({.failures = attempt, .clearWaitUntil = true});
  co_await services_.store->write(lockState_);
  co_await forgetPinNow();
  co_return PinCheckOutcome::signedOut;
}

// Checks no PIN itself; unlockWithPinNow() calls it after an accepted one. The watch restarts so
// that idle time from before the unlock does not lock the app again.
void DeviceAppLockProvider::unlock() {
  locked_ = false;
  restartWatch();
  notifyListeners();
}

Task<PinCheckOutcome> DeviceAppLockProvider::unlockWithPin(std::string pin) {
  return tasks_.run(unlockWithPinNow(std::move(pin)), "The PIN check failed");
}

Task<PinCheckOutcome> DeviceAppLockProvider::unlockWithPinNow(std::string pin) {
  const PinCheckOutcome outcome = co_await checkPinNow(std::move(pin));
  if (outcome == PinCheckOutcome::accepted) unlock();
  co_return outcome;
}

Task<void> DeviceAppLockProvider::enable(std::string pin, bool useBiometrics) {
  return tasks_.run(enableNow(std::move(pin), useBiometrics), "The app lock not turned on");
}

// Does the steps that can fail early, the enrollment and the hashing, before replacing lockState_,
// so a failure there leaves the former state. The new record takes over the lock delay but not the
// old failures or wait, and the app stays open.
Task<void> DeviceAppLockProvider::enableNow(std::string pin, bool useBiometrics) {
  if (!isAcceptableAppLockPin(pin)) throw AppLockArgumentError("pin", "not an acceptable PIN");
  const bool withBiometrics = useBiometrics && biometricKind_.has_value();
  std::optional<std::string> enrollment;
  if (withBiometrics) enrollment = co_await services_.platform->resetBiometricEnrollment();
  PinHash verifier = co_await PinHash::create(std::move(pin), services_.derive);
  AppLockState record;
  record.pin = std::move(verifier);
  record.useBiometrics = withBiometrics;
  record.biometricEnrollment = withBiometrics ? enrollment : std::nullopt;
  record.lockAfter = lockState_.lockAfter;
  lockState_ = std::move(record);
  clearWait();
  biometricsChanged_ = false;
  co_await services_.store->write(lockState_, true);
  co_await services_.platform->setProtected(true);
  restartWatch();
  notifyListeners();
}

Task<PinCheckOutcome> DeviceAppLockProvider::changePin(std::string current, std::string next) {
  return tasks_.run(changePinNow(std::move(current), std::move(next)), "The PIN not changed");
}

Task<PinCheckOutcome> DeviceAppLockProvider::changePinNow(std::string current, std::string next) {
  // Tested before the current PIN is checked, so an unacceptable new one costs no attempt.
  if (!isAcceptableAppLockPin(next)) throw AppLockArgumentError("next", "not an acceptable PIN");
  const PinCheckOutcome outcome = co_await checkPinNow(std::move(current));
  if (outcome != PinCheckOutcome::accepted) co_return outcome;
  PinHash verifier = co_await PinHash::create(std::move(next), services_.derive);
  lockState_ = lockState_.copyWith({.pin = std::move(verifier)});
  co_await services_.store->write(lockState_);
  notifyListeners();
  co_return PinCheckOutcome::accepted;
}

Task<PinCheckOutcome> DeviceAppLockProvider::disableWithPin(std::string pin) {
  return tasks_.run(disableWithPinNow(std::move(pin)), "The app lock not turned off");
}

Task<PinCheckOutcome> DeviceAppLockProvider::disableWithPinNow(std::string pin) {
  const PinCheckOutcome outcome = co_await checkPinNow(std::move(pin));
  if (outcome == PinCheckOutcome::accepted) co_await disableNow();
  co_return outcome;
}

Task<void> DeviceAppLockProvider::disable() {
  return tasks_.run(disableNow(), "The app lock not turned off");
}

// Turns the lock off without asking for a PIN; callers that need one check it first. Memory is
// reset before the awaits, then the store is cleared and the platform's protection lifted.
Task<void> DeviceAppLockProvider::disableNow() {
  // The delay is kept in memory only: the record written next has no PIN.
  AppLockState record;
  record.lockAfter = lockState_.lockAfter;
  lockState_ = std::move(record);
  locked_ = false;
  covered_ = false;
  // Both flags must go along with the record, or enabled() would stay true without a PIN.
  unreadable_ = false;
  lost_ = false;
  biometricsChanged_ = false;
  clearWait();
  watchIdleness();
  co_await services_.store->clear();
  co_await services_.platform->setProtected(false);
  notifyListeners();
}

Task<void> DeviceAppLockProvider::forgetPin() {
  return tasks_.run(forgetPinNow(), "Forgetting the PIN failed");
}

// The lock comes off last: if the sign-out or onForget throws, disableNow() is not reached and the
// app stays covered.
Task<void> DeviceAppLockProvider::forgetPinNow() {
  co_await services_.session->signOutOverAppLock();
  co_await services_.onForget();
  co_await disableNow();
}

// Just a longer delay weakens the lock: going from 1 minute to 5 needs the PIN, from 5 to 1 or to
// the same value does not.
bool DeviceAppLockProvider::lockAfterNeedsPin(microseconds delay) const {
  return enabled() && delay > lockState_.lockAfter;
}

Task<PinCheckOutcome> DeviceAppLockProvider::setLockAfter(microseconds delay, std::optional<std::string> pin) {
  return tasks_.run(setLockAfterNow(delay, std::move(pin)), "The lock delay not changed");
}

// Throws when a longer delay comes without a PIN. The accepted outcome also stands for a change
// that needed none.
Task<PinCheckOutcome> DeviceAppLockProvider::setLockAfterNow(microseconds delay, std::optional<std::string> pin) {
  if (lockAfterNeedsPin(delay)) {
    if (!pin) throw std::logic_error("Waiting longer before locking needs the PIN.");
    const PinCheckOutcome outcome = co_await checkPinNow(std::move(*pin));
    if (outcome != PinCheckOutcome::accepted) co_return outcome;
  }
  lockState_ = lockState_.copyWith({.lockAfter = delay});
  co_await services_.store->write(lockState_);
  notifyListeners();
  co_return PinCheckOutcome::accepted;
}

Task<bool> DeviceAppLockProvider::handleUnauthorized() {
  co_return false;
}

Task<bool> DeviceAppLockProvider::unlockWithBiometrics(std::string) {
  co_return false;
}

Task<bool> DeviceAppLockProvider::disableWithBiometrics(std::string) {
  co_return false;
}

Task<bool> DeviceAppLockProvider::confirmWithBiometrics(std::string) {
  co_return false;
}

Task<PinCheckOutcome> DeviceAppLockProvider::turnOnBiometrics(std::string pin, std::string) {
  return tasks_.run(turnOnBiometricsNow(std::move(pin)), "Biometrics not turned on");
}

Task<PinCheckOutcome> DeviceAppLockProvider::turnOnBiometricsNow(std::string pin) {
  // A full check, so a wrong PIN here counts toward the waits and the sign-out like one at the
  // lock screen.
  const PinCheckOutcome outcome = co_await checkPinNow(std::move(pin));
  if (outcome != PinCheckOutcome::accepted) co_return outcome;
  co_return PinCheckOutcome::unavailable;
}

Task<void> DeviceAppLockProvider::turnOffBiometrics() {
  return tasks_.run(turnOffBiometricsNow(), "Biometrics not turned off");
}

Task<void> DeviceAppLockProvider::turnOffBiometricsNow() {
  // The enrollment is dropped together with the flag; the PIN, the failures and the delay stay.
  lockState_ = lockState_.copyWith({.useBiometrics = false, .clearBiometricEnrollment = true});
  co_await services_.store->write(lockState_);
  notifyListeners();
}

Task<bool> DeviceAppLockProvider::recoverLostLock(std::string reason) {
  return tasks_.run(recoverLostLockNow(std::move(reason)), "The lost lock not recovered");
}

// Works just for a lost record on a device that can authenticate its user. Passing turns the lock
// off, since there is no PIN left to go back to; refusing leaves it as it was.
Task<bool> DeviceAppLockProvider::recoverLostLockNow(std::string reason) {
  if (!lost_ || !deviceAuthAvailable_) co_return false;
  const bool passed = co_await services_.biometrics->authenticateDevice(std::move(reason));
  if (!passed) co_return false;
  co_await disableNow();
  co_return true;
}

}  // namespace lumarex
