/*
 * Exercises the keyring-backed token store with a fake keyring, a simulated clock and in-memory
 * preferences, while the token file is real. The rule behind the cases is that a locked or silent
 * keyring is a passing state, in which tokens stay where they are, whereas a broken or absent one
 * moves the store to a private file. A table covers the first read after a start; the single tests
 * cover writing, clearing, fresh installs and the pending logout. Several tests also search the
 * log for token text.
 */
#include "services/session/secure_session_token_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "session_token_fixture.hpp"
#include "support/file_mode.hpp"
#include "support/log_capture.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;
using testing::FakeSecretStore;
using Answer = FakeSecretStore::Answer;
using Kind = SecretStoreError::Kind;

constexpr const char* kToken = SecureSessionTokenStore::kTokenSecret;
constexpr const char* kPending = SecureSessionTokenStore::kPendingLogoutSecret;
constexpr const char* kTokenPref = SessionTokenStore::kTokenPreference;
constexpr const char* kPendingPref = SessionTokenStore::kPendingLogoutPreference;

// One start of the app: what the keyring, the file and the preferences hold,
// how the keyring answers the first lookup, and what `read` must leave.
struct ReadCase {
  const char* name;
  // The five stored values before the read begin here; an empty optional means that the place
  // holds nothing.
  std::optional<std::string> keyringToken;
  std::optional<std::string> fileToken;
  std::optional<std::string> preferenceToken;
  std::optional<std::string> keyringPending;
  std::optional<std::string> preferencePending;
  Answer firstLookup;
  Answer laterCalls;
  // The answer: a token, none, or SessionStoreLocked.
  bool locked;
  // Ignored when the case is locked, since the read then throws instead of answering.
  std::optional<std::string> answer;
  // Simulated time until the read ends, compared exactly.
  std::chrono::milliseconds takes;
  // What is left afterwards.
  std::optional<std::string> keyringTokenAfter;
  // Compared up to the first line break.
  std::optional<std::string> fileAfter;
  // A token that lost against the keyring's ends up here, so that it can still be revoked.
  std::optional<std::string> keyringPendingAfter;
  std::optional<std::string> preferencePendingAfter;
  // Whether the store has given up on the keyring and works with the file from now on.
  bool keepsInFile;
};

// Makes a failing case print its name instead of its raw bytes.
void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.name;
}

// When keyring and file disagree, the keyring wins: with aaa in the keyring and bbb in the file,
// the answer is aaa, the file goes, and bbb becomes the pending logout. If ppp is already pending
// in either place, it stays and bbb is dropped. Equal tokens leave nothing pending. A token found
// in the file or the preference moves into the keyring, and the old copy goes only if the move
// succeeds. When the move fails because the keyring is locked, the store does not switch to the
// file; with another error it does.
const std::vector<ReadCase> kReadCases = {
    {"KeyringToken",
     "token-aaa",
     {},
     {},
     {},
     {},
     Answer::now(),
     Answer::now(),
     false,
     "token-aaa",
     0ms,
     "token-aaa",
     {},
     {},
     {},
     false},
    {"NothingStored", {}, {}, {}, {}, {}, Answer::now(), Answer::now(), false, {}, 0ms, {}, {}, {}, {}, false},
    {"FileTokenMovesIntoKeyring",
     {},
     "token-bbb\n",
     {},
     {},
     {},
     Answer::now(),
     Answer::now(),
     false,
     "token-bbb",
     0ms,
     "token-bbb",
     {},
     {},
     {},
     false},
    {"PreferenceTokenMovesIntoKeyring",
     {},
     {},
     "token-ccc",
     {},
     {},
     Answer::now(),
     Answer::now(),
     false,
     "token-ccc",
     0ms,
     "token-ccc",
     {},
     {},
     {},
     false},
    {"KeyringAFileBRevokesB",
     "token-aaa",
     "token-bbb",
     {},
     {},
     {},
     Answer::now(),
     Answer::now(),
     false,
     "token-aaa",
     0ms,
     "token-aaa",
     {},
     "token-bbb",
     {},
     false},
    {"KeyringAFileBKeepsPendingInKeyring",
     "token-aaa",
     "token-bbb",
     {},
     "token-ppp",
     {},
     Answer::now(),
     Answer::now(),
     false,
     "token-aaa",
     0ms,
     "token-aaa",
     {},
     "token-ppp",
     {},
     false},
    {"KeyringAFileBKeepsPendingInPreference",
     "token-aaa",
     "token-bbb",
     {},
     {},
     "token-ppp",
     Answer::now(),
     Answer::now(),
     false,
     "token-aaa",
     0ms,
     "token-aaa",
     {},
     {},
     "token-ppp",
     false},
    {"KeyringAFileASameToken",
     "token-aaa",
     "token-aaa",
     {},
     {},
     {},
     Answer::now(),
     Answer::now(),
     false,
     "token-aaa",
     0ms,
     "token-aaa",
     {},
     {},
     {},
     false},
    {"LockedAtOnce",
     "token-aaa",
     "token-bbb",
     {},
     {},
     {},
     Answer::fail(Kind::locked),
     Answer::now(),
     true,
     {},
     0ms,
     "token-aaa",
     "token-bbb",
     {},
     {},
     false},
    {"AnswerAfterFiveSeconds",
     "token-aaa",
     {},
     {},
     {},
     {},
     Answer::later(5s),
     Answer::now(),
     false,
     "token-aaa",
     5000ms,
     "token-aaa",
     {},
     {},
     {},
     false},
    {"SilentFor123Seconds",
     "token-aaa",
     "token-bbb",
     {},
     {},
     {},
     Answer::silent(),
     Answer::now(),
     true,
     {},
     123000ms,
     "token-aaa",
     "token-bbb",
     {},
     {},
     false},
    {"BusTimeOutAt25Seconds",
     "token-aaa",
     "token-bbb",
     {},
     {},
     {},
     Answer::fail(Kind::timedOut, 25s),
     Answer::now(),
     true,
     {},
     25000ms,
     "token-aaa",
     "token-bbb",
     {},
     {},
     false},
    {"BrokenKeyringReadsTheFile",
     "token-aaa",
     "token-bbb",
     {},
     {},
     {},
     Answer::fail(Kind::other),
     Answer::now(),
     false,
     "token-bbb",
     0ms,
     "token-aaa",
     "token-bbb",
     {},
     {},
     true},
    {"NoServiceReadsTheFile",
     {},
     "token-bbb",
     {},
     {},
     {},
     Answer::fail(Kind::noService),
     Answer::now(),
     false,
     "token-bbb",
     0ms,
     {},
     "token-bbb",
     {},
     {},
     true},
    {"FileKeptWhileKeyringLockedForTheMove",
     {},
     "token-bbb",
     {},
     {},
     {},
     Answer::now(),
     Answer::fail(Kind::locked),
     false,
     "token-bbb",
     0ms,
     {},
     "token-bbb",
     {},
     {},
     false},
    {"FileKeptWhenTheMoveFails",
     {},
     "token-bbb",
     {},
     {},
     {},
     Answer::now(),
     Answer::fail(Kind::other),
     false,
     "token-bbb",
     0ms,
     {},
     "token-bbb",
     {},
     {},
     true},
};

class SessionTokenRead : public testing::SessionTokenFixture, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SessionTokenRead, Table) {
  const ReadCase& c = GetParam();
  if (c.keyringToken) keyring_->items[kToken] = *c.keyringToken;
  if (c.keyringPending) keyring_->items[kPending] = *c.keyringPending;
  if (c.fileToken) plantFile(*c.fileToken);
  if (c.preferenceToken) prefs_->seed(kTokenPref, *c.preferenceToken);
  if (c.preferencePending) prefs_->seed(kPendingPref, *c.preferencePending);
  // The first call gets its own answer and the rest share another, so a lookup can succeed while
  // the move that follows it fails.
  keyring_->answerNext(c.firstLookup);
  keyring_->answerAll(c.laterCalls);

  testing::LogCapture log;
  auto task = store().read();
  // The time is simulated, so the 123 seconds of a silent keyring cost the test nothing.
  EXPECT_EQ(run(task), c.takes);
  ASSERT_TRUE(task.done());
  if (c.locked) {
    // Locked is reported as an exception, because an empty answer would look like being signed
    // out.
    EXPECT_THROW(task.result(), SessionStoreLocked);
    // Nothing written or cleared while the keyring is locked or silent.
    EXPECT_EQ(prefs_->writes(), 0);
  } else {
    EXPECT_EQ(task.result(), c.answer);
  }
  EXPECT_EQ(keyringItem(kToken), c.keyringTokenAfter);
  auto file = fileContents();
  // Without a line break, find returns npos and substr keeps the whole text.
  if (file) file = file->substr(0, file->find('\n'));
  EXPECT_EQ(file, c.fileAfter);
  EXPECT_EQ(keyringItem(kPending), c.keyringPendingAfter);
  EXPECT_EQ(prefs_->getString(kPendingPref), c.preferencePendingAfter);
  EXPECT_EQ(store().keepsInFile(), c.keepsInFile);
  // Once the keyring serves the token, no copy may remain in the preferences.
  if (c.answer && !c.keepsInFile) EXPECT_FALSE(prefs_->contains(kTokenPref));
  // Every token in the table starts with "token-", so one search covers them all.
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("token-"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionTokenRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

class SessionTokenStoreTest : public testing::SessionTokenFixture {};

TEST_F(SessionTokenStoreTest, SilentKeyringIsGivenUpAndItsLateAnswerDropped) {
  keyring_->items[kToken] = "A";
  // The answer would come at 200 seconds, after the read gives up at 123.
  keyring_->answerAll(Answer::later(200s));
  auto task = store().read();
  EXPECT_EQ(run(task), 123000ms);
  EXPECT_THROW(task.result(), SessionStoreLocked);
  EXPECT_EQ(keyring_->abandoned(), 1);
  // Moves the clock to 223 seconds, past the moment of the late answer. The call must have been
  // cancelled for good, with no timer left behind.
  time_.advance(100s);
  EXPECT_EQ(keyring_->answered(), 0);
  EXPECT_EQ(time_.pendingTimers(), 0u);
}

TEST_F(SessionTokenStoreTest, BrokenKeyringMovesEveryLaterCallToAPrivateFile) {
  // One failure of this kind is enough; the keyring would answer normally from the next call on.
  keyring_->answerNext(Answer::fail(Kind::other));
  EXPECT_EQ(finish(store().read()), std::nullopt);
  ASSERT_TRUE(store().keepsInFile());
  // Taken after the switch, so that the comparison below shows that writing, reading and the
  // pending logout no longer touch the keyring.
  const auto keyringCalls = keyring_->calls().size();

  finish(store().write("secret-token-1"));
  EXPECT_EQ(fileContents(), "secret-token-1");
  EXPECT_EQ(testing::fileMode(tokenFile()), 0600u);
  EXPECT_EQ(testing::fileMode(support_), 0700u);
  EXPECT_EQ(finish(store().read()), "secret-token-1");
  finish(store().savePendingLogout("old-token"));
  // In file mode the pending logout is kept in the preferences; the file holds just the token.
  EXPECT_EQ(prefs_->getString(kPendingPref), "old-token");
  EXPECT_EQ(finish(store().takePendingLogout()), "old-token");
  EXPECT_EQ(keyring_->calls().size(), keyringCalls);

  // Clearing still tries the keyring, where an old token may be left.
  finish(store().clear());
  EXPECT_EQ(keyring_->calls().size(), keyringCalls + 1);
  EXPECT_FALSE(std::filesystem::exists(tokenFile()));
}

TEST_F(SessionTokenStoreTest, WriteStoresInTheKeyringAndEmptiesTheFile) {
  plantFile("old");
  prefs_->seed(kTokenPref, "older");
  finish(store().write("new-token"));
  EXPECT_EQ(keyringItem(kToken), "new-token");
  EXPECT_EQ(fileContents(), std::nullopt);
  EXPECT_FALSE(prefs_->contains(kTokenPref));
  // The lookup after the store is the read-back: the older copies may go once the keyring has
  // proved that it holds the token.
  EXPECT_EQ(keyring_->calls(),
            (std::vector<std::string>{"store " + std::string(kToken), "lookup " + std::string(kToken)}));
}

// A locked keyring, or one whose bus call times out, is not broken: the
// write stores nothing anywhere and the next write tries the keyring again.
TEST_F(SessionTokenStoreTest, LockedOrSilentWriteStoresNothingAnywhere) {
  // The same store meets all three answers in turn, so a wrong switch to the file in one round
  // would also spoil the next.
  for (Answer answer : {Answer::fail(Kind::locked), Answer::fail(Kind::timedOut, 25s), Answer::silent()}) {
    keyring_->answerNext(answer);
    testing::LogCapture log;
    auto task = store().write("secret-token-2");
    run(task);
    ASSERT_TRUE(task.done());
    // The caller gets no error, although nothing was stored.
    EXPECT_NO_THROW(task.result());
    EXPECT_TRUE(keyring_->items.empty());
    EXPECT_FALSE(std::filesystem::exists(tokenFile()));
    EXPECT_EQ(prefs_->writes(), 0);
    EXPECT_FALSE(store().keepsInFile());
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("secret-token-2"), std::string::npos) << line;
  }
  // The keyring answers again, and the store uses it without being recreated.
  finish(store().write("secret-token-3"));
  EXPECT_EQ(keyringItem(kToken), "secret-token-3");
}

TEST_F(SessionTokenStoreTest, WriteIntoABrokenKeyringGoesToTheFile) {
  // Only the first call fails, and the token must still reach the file within the same write.
  keyring_->answerNext(Answer::fail(Kind::other));
  testing::LogCapture log;
  finish(store().write("secret-token-4"));
  EXPECT_TRUE(store().keepsInFile());
  EXPECT_EQ(fileContents(), "secret-token-4");
  EXPECT_EQ(testing::fileMode(tokenFile()), 0600u);
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("secret-token-4"), std::string::npos) << line;
}

// The switch to the file names what failed, not a read-back that never ran.
TEST_F(SessionTokenStoreTest, TheSwitchToTheFileSaysWhyTheKeyringFailed) {
  // Every call fails, so the store never gets as far as comparing what it stored.
  keyring_->answerAll(Answer::fail(Kind::noService));
  testing::LogCapture log;
  finish(store().write("secret-token-5"));
  ASSERT_TRUE(store().keepsInFile());
  EXPECT_TRUE(log.contains("kept in a private file: NoSecretService"));
  EXPECT_FALSE(log.contains("read back differs"));
}

TEST_F(SessionTokenStoreTest, FreshInstallForgetsAnOldKeyringTokenOnce) {
  // The keyring can outlive the app's own data, so a token found there on a fresh install belongs
  // to an earlier one.
  fresh_ = true;
  keyring_->items[kToken] = "left-behind";
  keyring_->items[kPending] = "pending";
  plantFile("left-in-file");
  EXPECT_EQ(finish(store().read()), std::nullopt);
  EXPECT_EQ(keyringItem(kToken), std::nullopt);
  // The pending logout survives, because that session still has to be ended.
  EXPECT_EQ(keyringItem(kPending), "pending");
  EXPECT_FALSE(std::filesystem::exists(tokenFile()));

  // Put in directly, as if a sign-in had followed. If the fresh-install check ran again, the
  // second read would wipe this token.
  keyring_->items[kToken] = "signed-in-since";
  EXPECT_EQ(finish(store().read()), "signed-in-since");
  EXPECT_EQ(freshAsked_, 1);
}

TEST_F(SessionTokenStoreTest, ConcurrentFirstReadsAskAboutAFreshInstallOnce) {
  fresh_ = true;
  auto first = store().read();
  auto second = store().read();
  // Both reads are started before either is run to its end, so the second must share the first
  // one's question instead of asking again.
  first.start();
  second.start();
  run(first);
  run(second);
  EXPECT_EQ(freshAsked_, 1);
}

TEST_F(SessionTokenStoreTest, ClearKeepsThePendingLogoutAndIgnoresALockedKeyring) {
  keyring_->items[kToken] = "A";
  keyring_->items[kPending] = "P";
  plantFile("B");
  // Clearing must still remove the file and finish without an error when the keyring refuses.
  keyring_->answerNext(Answer::fail(Kind::locked));
  finish(store().clear());
  EXPECT_FALSE(std::filesystem::exists(tokenFile()));
  EXPECT_EQ(keyringItem(kPending), "P");

  // The keyring answers this time, so the token goes while the pending logout stays.
  finish(store().clear());
  EXPECT_EQ(keyringItem(kToken), std::nullopt);
  EXPECT_EQ(keyringItem(kPending), "P");
}

TEST_F(SessionTokenStoreTest, PendingLogoutFallsBackToThePreferenceAfterThreeSeconds) {
  keyring_->answerNext(Answer::silent());
  auto task = store().savePendingLogout("P1");
  // Saving a pending logout gives up after 3 seconds, far sooner than the 123 seconds allowed for
  // reading the token.
  EXPECT_EQ(run(task), 3000ms);
  EXPECT_EQ(prefs_->getString(kPendingPref), "P1");
  EXPECT_EQ(keyringItem(kPending), std::nullopt);

  // P1 is still in the preference when P2 reaches the keyring.
  finish(store().savePendingLogout("P2"));
  EXPECT_EQ(keyringItem(kPending), "P2");

  // Both places hold one: the keyring's wins, and both are forgotten.
  EXPECT_EQ(finish(store().takePendingLogout()), "P2");
  EXPECT_EQ(keyringItem(kPending), std::nullopt);
  EXPECT_FALSE(prefs_->contains(kPendingPref));
  // Had P1 been left in the preference, this second take would return it.
  EXPECT_EQ(finish(store().takePendingLogout()), std::nullopt);
}

TEST_F(SessionTokenStoreTest, TakePendingLogoutCountsAFailingKeyringAsNoValue) {
  keyring_->items[kPending] = "P";
  prefs_->seed(kPendingPref, "Q");
  keyring_->answerNext(Answer::fail(Kind::locked));
  EXPECT_EQ(finish(store().takePendingLogout()), "Q");
  // The failed lookup leaves the keyring's value in place, while the preference that supplied the
  // answer is emptied.
  EXPECT_EQ(keyringItem(kPending), "P");
  EXPECT_FALSE(prefs_->contains(kPendingPref));
}

}  // namespace
}  // namespace lumarex
