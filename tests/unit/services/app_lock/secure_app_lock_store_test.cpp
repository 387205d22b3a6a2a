/*
 * Checks how the app lock store keeps one record in a keyring item, with a fallback copy and
 * mirrored counters in preferences, and which of them it believes when they disagree, fail or stay
 * silent. Tests queue the keyring's answers and seed the stores first, then drive a task to its
 * end and compare the stored values, call logs and elapsed time. The higher failure count and the
 * later wait win over the other source, unless a write asks for a reset. Two case tables cover
 * reading the record and reading the counters, and a third covers writes that the keyring does not
 * confirm.
 */
#include "services/app_lock/secure_app_lock_store.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app_lock_fixture.hpp"
#include "support/file_mode.hpp"
#include "support/log_capture.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;
using testing::AppLockFixture;
using Answer = testing::FakeSecretStore::Answer;
using Kind = SecretStoreError::Kind;
using Store = SecureAppLockStore;

// The text must parse: the result is dereferenced without a check.
AppLockInstant at(const char* text) {
  return *parseAppLockInstant(text);
}

// The PIN hash is the same on each call, so two records compare equal exactly when their failure
// count and wait do. That lets a test build the expected record separately from the one it stored.
AppLockState lockWith(std::int64_t failures = 0, std::optional<AppLockInstant> wait = std::nullopt) {
  AppLockState state;
  state.pin = PinHash{PinBytes(16, 1), PinBytes(32, 2), 1000, 6};
  state.failures = failures;
  state.waitUntil = wait;
  return state;
}

// Used both to seed the stores and to state what they must hold. Expectations compare the whole
// text, so a change in how the store serialises a record shows up here even if it still parses to
// the same state.
std::string textOf(const AppLockState& state) {
  return state.toJson().dump();
}

// How a read may end: record means the result is compared with the expected state, unreadable
// stands for AppLockUnreadable and lost for AppLockLost. The last two differ in whether the record
// may still exist.
enum class Outcome { record, unreadable, lost };

// What the stores hold at a start, how the keyring answers the lookup, and
// what `read` must give.
struct ReadCase {
  const char* name;
  // An empty optional leaves the key unset, which is a different start from a stored false. The
  // same goes for the four optionals after it.
  std::optional<bool> enabled;
  std::optional<std::string> keyring;
  std::optional<std::string> fallback;
  std::optional<std::int64_t> failuresMirror;
  std::optional<std::string> waitMirror;
  Answer lookup;
  Outcome outcome;
  // Compared only when the outcome is record; the failing cases leave it default.
  AppLockState expected;
  // Lower bound on the time the read takes. The test also demands less than one second above it,
  // so a case that keeps 0 proves that no keyring wait was spent.
  std::chrono::milliseconds takesAtLeast{0};
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.name;
}

// These two texts must stand above the case table: objects at namespace scope in one source file
// are initialised in order of definition, and the table copies them.
const std::string kLocked = textOf(lockWith());
const std::string kNoPin = textOf(AppLockState());

// With the enabled mark on, text that is not a JSON object is unreadable, while a record that
// parses but has no usable PIN is lost; with the mark off, the same broken text reads as an empty
// state. Counters merge by maximum: record 3 and mirror 7 give 7, record 8 and mirror 7 give 8.
// Waits merge the same way, so 10:00 in the record and 10:05 in the mirror give 10:05, and an
// unparsable mirror is ignored.
const std::vector<ReadCase> kReadCases = {
    {"KeyringRecord", true, kLocked, {}, {}, {}, Answer::now(), Outcome::record, lockWith()},
    {"KeyringFailsNoFallback", true, kLocked, {}, {}, {}, Answer::fail(Kind::locked), Outcome::unreadable, {}},
    {"KeyringFailsFallbackRead", true, {}, kLocked, {}, {}, Answer::fail(Kind::locked), Outcome::record, lockWith()},
    {"KeyringEmptyFallbackRead", true, {}, kLocked, {}, {}, Answer::now(), Outcome::record, lockWith()},
    {"KeyringWinsOverFallback", true, kLocked, textOf(lockWith(4)), {}, {}, Answer::now(), Outcome::record, lockWith()},
    // Nothing answered while the lock is on: a keyring that hides its items
    // (locked since it started) answers just so; the record is not gone.
    {"EnabledNothingAnywhere", true, {}, {}, {}, {}, Answer::now(), Outcome::unreadable, {}},
    {"NotEnabledNothingAnywhere", false, {}, {}, {}, {}, Answer::now(), Outcome::record, AppLockState()},
    {"NoMirrorKeyringFails", {}, {}, {}, {}, {}, Answer::fail(Kind::noService), Outcome::record, AppLockState()},
    {"EnabledRecordWithoutPin", true, kNoPin, {}, {}, {}, Answer::now(), Outcome::lost, {}},
    {"EnabledEmptyText", true, "", {}, {}, {}, Answer::now(), Outcome::lost, {}},
    {"EnabledNotJson", true, "{not json", {}, {}, {}, Answer::now(), Outcome::unreadable, {}},
    {"EnabledJsonList", true, "[1]", {}, {}, {}, Answer::now(), Outcome::unreadable, {}},
    {"NotEnabledNotJson", false, "{not json", {}, {}, {}, Answer::now(), Outcome::record, AppLockState()},
    {"PinRecordEnabledFalse", false, kLocked, {}, {}, {}, Answer::now(), Outcome::record, lockWith()},
    {"MirrorCountHigher", true, textOf(lockWith(3)), {}, 7, {}, Answer::now(), Outcome::record, lockWith(7)},
    {"RecordCountHigher", true, textOf(lockWith(8)), {}, 7, {}, Answer::now(), Outcome::record, lockWith(8)},
    {"MirrorWaitLater",
     true,
     textOf(lockWith(5, at("2026-03-01T10:00:00Z"))),
     {},
     {},
     "2026-03-01T10:05:00.000Z",
     Answer::now(),
     Outcome::record,
     lockWith(5, at("2026-03-01T10:05:00Z"))},
    {"MirrorWaitEarlier",
     true,
     textOf(lockWith(5, at("2026-03-01T10:00:00Z"))),
     {},
     {},
     "2026-03-01T09:55:00.000Z",
     Answer::now(),
     Outcome::record,
     lockWith(5, at("2026-03-01T10:00:00Z"))},
    {"MirrorWaitUnparsable", true, textOf(lockWith(5)), {}, {}, "later", Answer::now(), Outcome::record, lockWith(5)},
    // A stored verifier that would run for hours, or not at all, is no verifier.
    {"HoursLongVerifier",
     true,
     R"({"pin":{"salt":"AAEC","hash":"AAEC","iterations":2000000000,"length":6}})",
     {},
     {},
     {},
     Answer::now(),
     Outcome::lost,
     {}},
    {"KeyringSlowButAnswers", true, kLocked, {}, {}, {}, Answer::later(100s), Outcome::record, lockWith(), 100s},
    // A hung keyring holds start-up for at most the two waits.
    {"KeyringHangs", true, kLocked, {}, {}, {}, Answer::silent(), Outcome::unreadable, {}, 123s},
    {"KeyringHangsFallbackRead", true, {}, kLocked, {}, {}, Answer::silent(), Outcome::record, lockWith(), 123s},
};

// GoogleTest builds a new fixture for each case, so seeds and scripted answers do not carry over
// to the next one.
class StoreRead : public AppLockFixture, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(StoreRead, GivesTheRecordOrSaysWhyNot) {
  const ReadCase& c = GetParam();
  if (c.enabled) prefs_->seed(Store::kEnabledKey, *c.enabled);
  if (c.fallback) prefs_->seed(Store::kFallbackKey, *c.fallback);
  if (c.failuresMirror) prefs_->seed(Store::kFailuresKey, *c.failuresMirror);
  if (c.waitMirror) prefs_->seed(Store::kWaitUntilKey, *c.waitMirror);
  if (c.keyring) keyring_->items[Store::kSecretKey] = *c.keyring;
  // Scripts one answer, for the look-up that the read makes.
  keyring_->answerNext(c.lookup);

  auto task = store().read();
  const auto took = run(task);
  ASSERT_TRUE(task.done());
  // The upper bound matters as much as the lower one: a fallback read after a hung keyring must
  // end within 123 to 124 seconds, not after a further round of waiting.
  EXPECT_GE(took, c.takesAtLeast);
  EXPECT_LT(took, c.takesAtLeast + 1s);
  // A failure inside the task is kept there and thrown by result(), which is why the expected
  // exceptions are checked at that call and not around run.
  switch (c.outcome) {
    case Outcome::record:
      EXPECT_EQ(task.result(), c.expected);
      break;
    case Outcome::unreadable:
      EXPECT_THROW(task.result(), AppLockUnreadable);
      break;
    case Outcome::lost:
      EXPECT_THROW(task.result(), AppLockLost);
      break;
  }
  // Holds for the hanging cases too, so a look-up that ran out of time must have been dropped
  // rather than left pending.
  EXPECT_EQ(keyring_->inFlight(), 0);
}

// GoogleTest needs these names to be unique and made of letters and digits, so a new case name
// must not contain spaces.
INSTANTIATE_TEST_SUITE_P(Cases, StoreRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// On a fresh install the first read wipes the keyring item and the four preferences before it
// answers, so a complete record with its enabled mark still gives an empty state.
TEST_F(AppLockFixture, FreshInstallClearsWhatAnEarlierOneLeft) {
  keyring_->items[Store::kSecretKey] = kLocked;
  prefs_->seed(Store::kEnabledKey, true);
  prefs_->seed(Store::kFallbackKey, kLocked);
  prefs_->seed(Store::kFailuresKey, std::int64_t{4});
  prefs_->seed(Store::kWaitUntilKey, "2026-03-01T10:05:00.000Z");
  fresh_ = true;

  EXPECT_EQ(finish(store().read()), AppLockState());
  EXPECT_EQ(keyringItem(), std::nullopt);
  for (const char* key : {Store::kEnabledKey, Store::kFallbackKey, Store::kFailuresKey, Store::kWaitUntilKey})
    EXPECT_FALSE(prefs_->contains(key)) << key;

  // Asked once per store; later reads go to the stores.
  keyring_->items[Store::kSecretKey] = kLocked;
  // fresh_ is still true here. If the store asked again, it would clear the item just placed and
  // this read would give an empty state instead of the lock.
  EXPECT_EQ(finish(store().read()), lockWith());
  EXPECT_EQ(freshAsked_, 1);
}

TEST_F(AppLockFixture, VerifiedWriteKeepsNoFallbackAndWritesInOrder) {
  prefs_->seed(Store::kFallbackKey, "left from a failed write");
  prefs_->seed(Store::kWaitUntilKey, "2026-03-01T10:05:00.000Z");
  // Empties the log so that the comparison below starts at the write itself.
  prefs_->clearWriteLog();
  const AppLockState record = lockWith(2);

  finish(store().write(record));

  // The mirrored wait is merged in: a wait written elsewhere is never lowered.
  const AppLockState merged = lockWith(2, at("2026-03-01T10:05:00Z"));
  EXPECT_EQ(keyringItem(), textOf(merged));
  // The counters are mirrored before the fallback goes, and the enabled mark is set last. The
  // preferences and the keyring keep separate logs, so these checks fix the order within each log
  // but not between the two.
  EXPECT_EQ(prefs_->writeLog(), (std::vector<std::string>{"set app_lock.failures", "set app_lock.wait_until",
                                                          "remove app_lock.state", "set app_lock.enabled"}));
  // The look-up after the store is the read-back that verifies the write; the fallback copy may go
  // because it matched.
  EXPECT_EQ(keyring_->calls(), (std::vector<std::string>{"store lumarex.app_lock", "lookup lumarex.app_lock"}));
  EXPECT_EQ(prefs_->getBool(Store::kEnabledKey), true);
  EXPECT_EQ(prefs_->getInt(Store::kFailuresKey), 2);
}

TEST_F(AppLockFixture, ResetCountersLowersTheMirrors) {
  prefs_->seed(Store::kFailuresKey, std::int64_t{7});
  prefs_->seed(Store::kWaitUntilKey, "2026-03-01T10:05:00.000Z");
  // The second argument turns the merge off. Without it the mirrored 7 would win over the 0 and
  // the old wait would be kept.
  finish(store().write(lockWith(0), true));
  EXPECT_EQ(prefs_->getInt(Store::kFailuresKey), 0);
  EXPECT_FALSE(prefs_->contains(Store::kWaitUntilKey));
  EXPECT_EQ(keyringItem(), textOf(lockWith(0)));
}

// The other process raises the count to 6 while this one writes 1. The write has to look at the
// current preferences, not at a copy loaded earlier, and must put 6 in both places; otherwise
// failed attempts made elsewhere would be forgotten.
TEST_F(AppLockFixture, WriteSeesCountsAnotherProcessWrote) {
  auto other = otherProcess();
  runUntilComplete(other->set(Store::kFailuresKey, std::int64_t{6}));
  finish(store().write(lockWith(1)));
  EXPECT_EQ(prefs_->getInt(Store::kFailuresKey), 6);
  EXPECT_EQ(keyringItem(), textOf(lockWith(6)));
}

// The two answers are queued in this order: the first meets the store call, the second is meant
// for the look-up that reads the item back.
struct FailedWriteCase {
  const char* name;
  Answer store;
  Answer readBack;
};

void PrintTo(const FailedWriteCase& c, std::ostream* out) {
  *out << c.name;
}

class StoreFailedWrite : public AppLockFixture, public ::testing::WithParamInterface<FailedWriteCase> {};

TEST_P(StoreFailedWrite, KeepsTheFallbackCopyUntilAVerifiedWrite) {
  const FailedWriteCase& c = GetParam();
  keyring_->answerNext(c.store);
  keyring_->answerNext(c.readBack);
  const AppLockState record = lockWith(3);

  finish(store().write(record));

  // The write does not throw although the keyring failed: the record is whole in the fallback
  // copy, and the lock is marked on because that copy can still be read.
  EXPECT_EQ(prefs_->getString(Store::kFallbackKey), textOf(record));
  EXPECT_EQ(prefs_->getBool(Store::kEnabledKey), true);

  // The fallback copy is read while the keyring fails...
  openPreferences();
  // In the read-back cases the store call itself went through and may have left the item. It is
  // erased because the keyring wins over the fallback, so the next read would otherwise prove
  // nothing about the copy.
  keyring_->items.erase(Store::kSecretKey);
  // A new store over reopened preferences, so that the answer comes from what was saved and not
  // from memory.
  makeStore();
  EXPECT_EQ(finish(store().read()), record);
  // ...and goes once a write is verified.
  finish(store().write(record));
  EXPECT_FALSE(prefs_->contains(Store::kFallbackKey));
  EXPECT_EQ(keyringItem(), textOf(record));
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreFailedWrite,
                         ::testing::Values(FailedWriteCase{"StoreFails", Answer::fail(Kind::locked), Answer::now()},
                                           FailedWriteCase{"ReadBackFails", Answer::now(), Answer::fail(Kind::other)},
                                           // The write hangs: after both waits it counts as failed.
                                           FailedWriteCase{"StoreHangs", Answer::silent(), Answer::now()},
                                           FailedWriteCase{"ReadBackHangs", Answer::now(), Answer::silent()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppLockFixture, ReadBackThatDiffersKeepsTheFallback) {
  keyring_->answerNext(Answer::now());
  keyring_->answerNext(Answer::later(1s));
  auto task = store().write(lockWith(1));
  task.start();
  // Two calls mean that the store has been made and the look-up is waiting for its second to pass.
  // Replacing the item any earlier would let the store call overwrite the replacement.
  ASSERT_TRUE(testing::waitFor([&] { return keyring_->calls().size() == 2; }));
  // Another writer replaces the text before it is read back.
  keyring_->items[Store::kSecretKey] = kNoPin;
  run(task);
  ASSERT_TRUE(task.done());
  // Throws if the write failed, so this line shows that a mismatch is no error for the caller; it
  // merely keeps the fallback.
  task.result();
  EXPECT_EQ(prefs_->getString(Store::kFallbackKey), textOf(lockWith(1)));
}

TEST_F(AppLockFixture, WriteThatTimesOutTakesBothWaits) {
  keyring_->answerNext(Answer::silent());
  auto task = store().write(lockWith(1));
  const auto took = run(task);
  // Uses run instead of finish because the elapsed time is what counts. The single abandoned call
  // is the store that never answered.
  EXPECT_GE(took, 123s);
  EXPECT_LT(took, 124s);
  EXPECT_EQ(keyring_->abandoned(), 1);
}

TEST_F(AppLockFixture, ClearRemovesEveryTraceInOrder) {
  finish(store().write(lockWith(3, at("2026-03-01T10:00:00Z"))));
  // The verified write above left no fallback copy, so one is put back to give clear something to
  // remove.
  prefs_->seed(Store::kFallbackKey, kLocked);
  prefs_->clearWriteLog();
  keyring_->answerNext(Answer::fail(Kind::locked));  // a failing delete is ignored

  finish(store().clear());
  // The enabled mark goes first. If the clearing stopped after that step, a missing record would
  // read as no lock, whereas with the mark still set it would read as unreadable.
  EXPECT_EQ(prefs_->writeLog(), (std::vector<std::string>{"remove app_lock.enabled", "remove app_lock.state",
                                                          "remove app_lock.failures", "remove app_lock.wait_until"}));
  EXPECT_EQ(keyring_->calls().back(), "remove lumarex.app_lock");
  for (const char* key : {Store::kEnabledKey, Store::kFallbackKey, Store::kFailuresKey, Store::kWaitUntilKey})
    EXPECT_FALSE(prefs_->contains(key)) << key;

  // No failure is scripted now, so the delete takes effect. It also shows that clearing twice,
  // with the preferences already empty, does no harm.
  finish(store().clear());
  EXPECT_EQ(keyringItem(), std::nullopt);
}

struct CountersCase {
  const char* name;
  std::optional<bool> enabled;
  std::optional<std::string> keyring;
  std::optional<std::int64_t> failuresMirror;
  Answer lookup;
  // The first member is true only in the case where the lock is not marked on and the keyring
  // answered that it holds nothing. A failed or silent keyring leaves that open, so it gives
  // false.
  AppLockCounters expected;
};

void PrintTo(const CountersCase& c, std::ostream* out) {
  *out << c.name;
}

class StoreCounters : public AppLockFixture, public ::testing::WithParamInterface<CountersCase> {};

TEST_P(StoreCounters, TellsWhatTheStoresSay) {
  const CountersCase& c = GetParam();
  if (c.keyring) keyring_->items[Store::kSecretKey] = *c.keyring;
  keyring_->answerNext(c.lookup);
  // Written by another process after this one opened its preferences.
  auto other = otherProcess();
  // Set through the other handle instead of seeded, so the store finds these values only if it
  // reads the preferences afresh.
  if (c.enabled) runUntilComplete(other->set(Store::kEnabledKey, *c.enabled));
  if (c.failuresMirror) runUntilComplete(other->set(Store::kFailuresKey, *c.failuresMirror));
  EXPECT_EQ(finish(store().readCounters()), c.expected);
}

// Counts merge as in a read: record 2 with mirror 6 gives 6, record 8 with mirror 6 gives 8.
// Broken text gives zero counters and no exception, unlike a full read with the lock marked on.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreCounters,
    ::testing::Values(CountersCase{"ClearedElsewhere", {}, {}, {}, Answer::now(), {true, 0, {}}},
                      CountersCase{"KeyringFailed", {}, {}, {}, Answer::fail(Kind::locked), {false, 0, {}}},
                      CountersCase{"KeyringHangs", {}, {}, {}, Answer::silent(), {false, 0, {}}},
                      CountersCase{"MarkedOnNothingStored", true, {}, {}, Answer::now(), {false, 0, {}}},
                      CountersCase{"NotJson", {}, "{x", {}, Answer::now(), {false, 0, {}}},
                      CountersCase{"MirrorCountSeen", true, textOf(lockWith(2)), 6, Answer::now(), {false, 6, {}}},
                      CountersCase{"RecordCount",
                                   true,
                                   textOf(lockWith(8, at("2026-03-01T10:00:00Z"))),
                                   6,
                                   Answer::now(),
                                   {false, 8, at("2026-03-01T10:00:00Z")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppLockFixture, MirrorsLiveInAPrivateFileAndNothingSecretIsLogged) {
  testing::LogCapture capture;
  // The refusal forces the fallback copy into the preferences file, so the file really holds the
  // PIN hash when its mode is checked.
  keyring_->answerNext(Answer::fail(Kind::locked));
  const AppLockState record = lockWith(1);
  finish(store().write(record));
  ASSERT_TRUE(prefs_->contains(Store::kFallbackKey));
  // Access is for the owner alone, on the file and on its directory.
  EXPECT_EQ(testing::fileMode(file_), 0600u);
  EXPECT_EQ(testing::fileMode(file_.parent_path()), 0700u);
  // The record's text carries salt and hash in Base64, so that is the form in which they would
  // turn up in a log line.
  const std::string salt = encodeBase64(record.pin->salt);
  const std::string hash = encodeBase64(record.pin->hash);
  for (const auto& line : capture.lines()) {
    EXPECT_EQ(line.find(salt), std::string::npos) << line;
    EXPECT_EQ(line.find(hash), std::string::npos) << line;
    EXPECT_EQ(line.find("\"pin\""), std::string::npos) << line;
  }
  // Guards the loop above, which would pass without checking anything if no line had been
  // captured.
  EXPECT_FALSE(capture.lines().empty());
}

}  // namespace
}  // namespace lumarex
