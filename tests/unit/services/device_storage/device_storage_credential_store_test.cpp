// The own-storage credentials in the keyring: the record's form, what reads
// as none, and the keyring calls on one chain under their limits, over a
// scripted keyring and the manual clock.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/testing/manual_time.hpp"
#include "fakes/fake_secret_store.hpp"
#include "fakes/memory_preferences_store.hpp"
#include "services/device_storage/keyring_device_storage_access.hpp"
#include "services/device_storage/secure_device_storage_credential_store.hpp"
#include "services/session/auth_session_local_data_delegate.hpp"
#include "support/secret_scan.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;
using testing::FakeSecretStore;
using Answer = FakeSecretStore::Answer;
using Kind = SecretStoreError::Kind;
using Store = SecureDeviceStorageCredentialStore;

constexpr std::int64_t kUser = 7;
constexpr const char* kKey = Store::kSecretKey;

// The default password is one of those the fixture's secret scan looks for. A test that passes
// another one has to register it there too.
DeviceStorageCredentials sftpCredentials(std::string password = "sftp-pass-0001") {
  return {StorageKind::sftp,
          "sftp://files.example.org/photos",
          "anna",
          std::move(password),
          std::nullopt,
          "SHA256:abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG"};
}

// Has neither a private key nor a host key fingerprint, so the written record shows both as null.
DeviceStorageCredentials webdavCredentials(std::string password = "dav-pass-0001") {
  return {StorageKind::webdav,
          "https://dav.example.org/remote.php/dav/files/anna",
          "anna",
          std::move(password),
          std::nullopt,
          std::nullopt};
}

// Compares the exact text, so key order and the explicit nulls are part of the form, not just the
// values.
TEST(DeviceStorageCredentialsRecord, IsWrittenKeyForKeyWithNulls) {
  EXPECT_EQ(deviceStorageCredentialsRecord(webdavCredentials(), kUser),
            R"({"userId":7,"kind":"webdav","baseUrl":"https://dav.example.org/remote.php/dav/files/anna",)"
            R"("username":"anna","password":"dav-pass-0001","privateKey":null,"hostKeyFingerprint":null})");
  // An empty password is allowed here because a private key stands in for it.
  const DeviceStorageCredentials withKey{StorageKind::sftp, "sftp://h/x", "u", "", "-----BEGIN KEY-----\nAAA\n",
                                         "SHA256:xyz"};
  const std::string text = deviceStorageCredentialsRecord(withKey, 12);
  // In the raw string the \n is a backslash and a letter, the JSON escape, while the credentials
  // above hold real line breaks. Reading the text back must turn one into the other.
  EXPECT_EQ(text, R"({"userId":12,"kind":"sftp","baseUrl":"sftp://h/x","username":"u","password":"",)"
                  R"("privateKey":"-----BEGIN KEY-----\nAAA\n","hostKeyFingerprint":"SHA256:xyz"})");
  EXPECT_EQ(readDeviceStorageCredentialsRecord(text, 12), withKey);
}

// A record counts only if it is whole: the user id must be a number equal to the one asked for,
// the kind must match exactly, and each member present must have the right type. WebDAV needs a
// password that is not empty; SFTP may do without one if its key is more than white space.
// Whatever fails gives no credentials rather than an exception.
TEST(DeviceStorageCredentialsRecord, DamagedForeignAndIncompleteRecordsReadAsNone) {
  struct Case {
    const char* name;
    std::string text;
    bool reads;
  };
  // A piece from the middle of an object: each case adds the opening, the comma after it and the
  // closing brace itself.
  const std::string dav = R"("baseUrl":"https://dav.example.org/x","username":"anna")";
  // The last case gives its length, 13, because the text is 12 characters and a NUL; built from
  // the literal alone, the string would end before the NUL.
  const std::vector<Case> cases = {
      {"complete WebDAV", R"({"userId":7,"kind":"webdav",)" + dav + R"(,"password":"p"})", true},
      {"user id written as 7.0", R"({"userId":7.0,"kind":"webdav",)" + dav + R"(,"password":"p"})", true},
      {"another user", R"({"userId":8,"kind":"webdav",)" + dav + R"(,"password":"p"})", false},
      {"user id as text", R"({"userId":"7","kind":"webdav",)" + dav + R"(,"password":"p"})", false},
      {"no user id", R"({"kind":"webdav",)" + dav + R"(,"password":"p"})", false},
      {"kind s3", R"({"userId":7,"kind":"s3",)" + dav + R"(,"password":"p"})", false},
      {"kind in other case", R"({"userId":7,"kind":"WebDAV",)" + dav + R"(,"password":"p"})", false},
      {"no kind", R"({"userId":7,)" + dav + R"(,"password":"p"})", false},
      {"kind as a number", R"({"userId":7,"kind":1,)" + dav + R"(,"password":"p"})", false},
      {"password as a number", R"({"userId":7,"kind":"webdav",)" + dav + R"(,"password":5})", false},
      {"private key as a list",
       R"({"userId":7,"kind":"sftp","baseUrl":"sftp://h","username":"u","password":"p",)"
       R"("privateKey":[]})",
       false},
      {"WebDAV without a password", R"({"userId":7,"kind":"webdav",)" + dav + "}", false},
      {"WebDAV with an empty password", R"({"userId":7,"kind":"webdav",)" + dav + R"(,"password":""})", false},
      {"SFTP with a key and no password",
       R"({"userId":7,"kind":"sftp","baseUrl":"sftp://h","username":"u","password":"","privateKey":"KEY"})", true},
      {"SFTP with a blank key and no password",
       R"({"userId":7,"kind":"sftp","baseUrl":"sftp://h","username":"u","password":"","privateKey":"  \n"})", false},
      {"address without a scheme",
       R"({"userId":7,"kind":"webdav","baseUrl":"dav.example.org/x","username":"anna",)"
       R"("password":"p"})",
       false},
      {"null members", R"({"userId":7,"kind":"webdav",)" + dav + R"(,"password":"p","privateKey":null})", true},
      {"not JSON", "{\"userId\":7,", false},
      {"a list", "[7]", false},
      {"NUL inside", std::string("{\"userId\":7}\0", 13), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readDeviceStorageCredentialsRecord(c.text, kUser).has_value(), c.reads) << c.name;
  }
}

// A store over the scripted keyring (one for both its roles), preferences
// in memory and the manual clock.
class CredentialStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { store_ = make(); }
  // The store goes first, so that anything it logs while being destroyed is still covered by the
  // scan.
  void TearDown() override {
    store_.reset();
    scan_.expectClean();
  }

  // Each call gives a store with no memory of the earlier ones but over the same keyring and
  // preferences, which is how the tests play a restart of the program.
  std::unique_ptr<Store> make() {
    Store::Services services;
    services.quiet = keyring_;
    services.prompting = keyring_;
    auto prefs = prefs_;
    services.preferences = [prefs]() -> Task<std::shared_ptr<PreferencesStore>> { co_return prefs; };
    // A plain pointer: the clock must outlive each store made here.
    services.timers = &time_;
    return std::make_unique<Store>(std::move(services));
  }

  // Runs what is ready in GLib's default context and returns without blocking. It would not end if
  // a source stayed ready for good.
  void drain() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // Starts the task and moves the clock in steps of 100 ms until it ends;
  // answers the time it took.
  template <typename T>
  std::chrono::milliseconds run(Task<T>& task, std::chrono::milliseconds limit = 5min) {
    // Expects a task that has not been started. A task that ends during the first drain takes 0
    // ms, and longer times come out as multiples of 100 ms, which is why tests can compare with
    // exactly 3000 ms. A task still running at the limit is returned unfinished, so callers have
    // to check done().
    const auto start = time_.monotonicNow();
    task.start();
    drain();
    while (!task.done() && time_.monotonicNow() - start < limit) {
      time_.advance(100ms);
      drain();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(time_.monotonicNow() - start);
  }

  // Takes the task over and passes on its result or its exception. The check is an EXPECT because
  // ASSERT cannot be used in a function that returns a value.
  template <typename T>
  T finish(Task<T> task) {
    run(task);
    EXPECT_TRUE(task.done());
    return task.result();
  }

  // Moves in small steps and drains after each, so that a timer started by an earlier one begins
  // at about the right moment. One big jump would start such follow-up timers late.
  void advance(std::chrono::milliseconds by) {
    for (auto passed = 0ms; passed < by; passed += 100ms) {
      time_.advance(100ms);
      drain();
    }
  }

  // An unset key does not equal true and so counts as no pending clear.
  bool clearPending() const { return prefs_->getBool(Store::kClearPendingKey) == true; }
  // Looks into the fake's items directly, so it adds no keyring call and uses up no scripted
  // answer.
  std::optional<std::string> stored() const {
    auto it = keyring_->items.find(kKey);
    if (it == keyring_->items.end()) return std::nullopt;
    return it->second;
  }

  // None when writing the credentials succeeds; else whether its failure
  // as the keyring's says it timed out.
  std::optional<bool> writeFailure(Store& store, DeviceStorageCredentials credentials) {
    // The store and credentials are passed as parameters, not captured: the lambda object is gone
    // at the end of this statement, while parameters live on in the coroutine's frame. Only the
    // keystore exception is turned into a value; any other comes out of finish.
    auto task = [](Store& s, DeviceStorageCredentials c) -> Task<std::optional<bool>> {
      try {
        co_await s.write(std::move(c), kUser);
      } catch (const DeviceStorageKeystoreUnavailableException& failure) {
        co_return failure.timedOut();
      }
      co_return std::nullopt;
    }(store, std::move(credentials));
    return finish(std::move(task));
  }
  // For tests that do not care whether the failure was a refusal or a time-out.
  bool writeFails(Store& store, DeviceStorageCredentials credentials) {
    return writeFailure(store, std::move(credentials)).has_value();
  }

  // The order matters: the keyring is built with the clock, and the store uses both, so members
  // are created from the clock onward and destroyed the other way round.
  ManualTime time_;
  std::shared_ptr<FakeSecretStore> keyring_ = std::make_shared<FakeSecretStore>(time_);
  std::shared_ptr<testing::MemoryPreferencesStore> prefs_ = std::make_shared<testing::MemoryPreferencesStore>();
  testing::SecretScan scan_;
  std::unique_ptr<Store> store_;

 public:
  CredentialStoreTest() {
    // The scan knows only the passwords listed here; one used in a new test goes unnoticed in the
    // log until it is added.
    for (const char* secret : {"sftp-pass-0001", "dav-pass-0001", "dav-pass-0002", "old-pass-0001"}) scan_.add(secret);
  }
};

TEST_F(CredentialStoreTest, WritesAndReadsBackForTheUserOnly) {
  EXPECT_EQ(finish(store_->read(kUser)), SavedDeviceStorageCredentials::none());
  EXPECT_FALSE(writeFails(*store_, sftpCredentials()));
  EXPECT_EQ(finish(store_->read(kUser)), SavedDeviceStorageCredentials::found(sftpCredentials()));
  // Another user sees nothing, and the record stays until replaced.
  EXPECT_EQ(finish(store_->read(8)), SavedDeviceStorageCredentials::none());
  EXPECT_TRUE(stored().has_value());
  EXPECT_FALSE(writeFails(*store_, webdavCredentials()));
  EXPECT_EQ(finish(store_->read(kUser)).credentials, webdavCredentials());
  finish(store_->clear());
  EXPECT_FALSE(stored().has_value());
  EXPECT_FALSE(clearPending());
}

// Locked, silent or failed: contents unknown, never "nothing saved". No
// secret service: nothing saved. A silent keyring costs the caller 3 s.
TEST_F(CredentialStoreTest, ReadAnswersLockedForALockedSilentOrFailingKeyring) {
  EXPECT_FALSE(writeFails(*store_, sftpCredentials()));
  struct Case {
    const char* name;
    Answer lookup;
    bool locked;
    std::chrono::milliseconds takes;
  };
  const std::vector<Case> cases = {
      {"locked", Answer::fail(Kind::locked), true, 0ms},
      {"D-Bus time-out", Answer::fail(Kind::timedOut, 1s), true, 1000ms},
      {"other failure", Answer::fail(Kind::other), true, 0ms},
      {"no answer", Answer::silent(), true, 3000ms},
      {"answer after the limit", Answer::later(5s), true, 3000ms},
      {"no secret service", Answer::fail(Kind::noService), false, 0ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new store for each case. The silent and late answers leave a call holding the chain of
    // their store, and the next case would wait behind it and measure the wrong time.
    auto fresh = make();
    keyring_->answerNext(c.lookup);
    auto task = fresh->read(kUser);
    // Remembers where this case's log lines begin, so that the count below leaves out those of
    // earlier cases.
    const std::size_t linesBefore = scan_.capture().lines().size();
    // The late answer would come after 5 s, yet the caller gets its own at 3 s, the same as with a
    // keyring that never answers.
    EXPECT_EQ(run(task), c.takes);
    const auto answer = task.result();
    EXPECT_EQ(answer.locked, c.locked);
    EXPECT_FALSE(answer.credentials.has_value());
    const auto& lines = scan_.capture().lines();
    // One line for each read that ends as locked, and none when there is no secret service.
    EXPECT_EQ(std::count_if(lines.begin() + linesBefore, lines.end(),
                            [](const std::string& line) { return line.find("keyring locked") != std::string::npos; }),
              c.locked ? 1 : 0);
    // No prompt for a read nobody asked for.
    EXPECT_EQ(std::count(keyring_->calls().begin(), keyring_->calls().end(), "unlock"), 0);
  }
}

TEST_F(CredentialStoreTest, AReadTheUserAskedForMayUnlockTheKeyring) {
  EXPECT_FALSE(writeFails(*store_, webdavCredentials()));
  // Marks the end of the calls so far, so that the comparison below sees just those of this read.
  const auto before = keyring_->calls().size();
  keyring_->answerNext(Answer::fail(Kind::locked));
  // One refusal is scripted: the first look-up meets it, the unlock goes through, and the second
  // look-up finds the record.
  EXPECT_EQ(finish(store_->read(kUser, KeyringPrompt::allowed)).credentials, webdavCredentials());
  EXPECT_EQ(std::vector<std::string>(keyring_->calls().begin() + before, keyring_->calls().end()),
            (std::vector<std::string>{"lookup " + std::string(kKey), "unlock", "lookup " + std::string(kKey)}));
  // The prompt dismissed: still locked.
  keyring_->answerNext(Answer::fail(Kind::locked));
  keyring_->answerNext(Answer::fail(Kind::locked));
  EXPECT_TRUE(finish(store_->read(kUser, KeyringPrompt::allowed)).locked);
}

// Only a write the keyring left unanswered says it timed out: it may still
// land later.
TEST_F(CredentialStoreTest, AWriteTheKeyringDoesNotTakeFailsWithinTheLimit) {
  // The silent answer has to come last, because its call goes on holding the chain after the
  // caller has given up. A case behind it would time out whatever its own answer was.
  const std::pair<Answer, bool> cases[] = {
      {Answer::fail(Kind::locked), false}, {Answer::fail(Kind::other), false}, {Answer::silent(), true}};
  for (const auto& [answer, timedOut] : cases) {
    keyring_->answerNext(answer);
    auto start = time_.monotonicNow();
    EXPECT_EQ(writeFailure(*store_, sftpCredentials()), std::optional<bool>(timedOut));
    EXPECT_LE(time_.monotonicNow() - start, 3000ms);
  }
}

// A write given up by its caller still ends on the chain, so a put-back of
// the old record queued after it lands last, whatever the order of answers.
TEST_F(CredentialStoreTest, APutBackAfterAFailedWriteLandsLast) {
  EXPECT_FALSE(writeFails(*store_, webdavCredentials("old-pass-0001")));
  const std::string old = *stored();
  // Counted from here, this write is answered at 10 s but its caller gives up at 3 s. The put-back
  // is queued then and given up at 6 s; moving on by 10 s reaches 16 s, past the end of both.
  keyring_->answerNext(Answer::later(10s));
  EXPECT_TRUE(writeFails(*store_, webdavCredentials("dav-pass-0002")));
  EXPECT_EQ(stored(), old) << "not written yet";
  // The put-back waits for the failed write's real end; its caller gives up
  // at 3 s too, but the record lands after the write.
  EXPECT_TRUE(writeFails(*store_, webdavCredentials("old-pass-0001")));
  advance(10s);
  // The final text equals the one at the start, so the comparison after this would also hold if
  // neither write had landed. That nothing is in flight rules this out.
  EXPECT_EQ(keyring_->inFlight(), 0);
  EXPECT_EQ(stored(), old);
  EXPECT_EQ(finish(store_->read(kUser)).credentials, webdavCredentials("old-pass-0001"));
}

// A call that never ends holds the chain for 30 s, then is dropped.
TEST_F(CredentialStoreTest, ACallThatNeverEndsIsDroppedAfterThirtySeconds) {
  EXPECT_FALSE(writeFails(*store_, sftpCredentials()));
  const auto before = keyring_->calls().size();
  keyring_->answerNext(Answer::silent());
  auto stuck = store_->read(kUser);
  // On a time line from here, the first caller gives up at 3 s and the second at 6 s. The clock
  // then moves to 29 s, when the silent call still holds the chain, and to 31 s, when it has been
  // dropped.
  EXPECT_EQ(run(stuck), 3000ms);
  EXPECT_TRUE(stuck.result().locked);
  auto next = store_->read(kUser);
  EXPECT_EQ(run(next), 3000ms);
  EXPECT_TRUE(next.result().locked);
  advance(23s);
  EXPECT_EQ(keyring_->calls().size(), before + 1) << "the next read waits behind the silent one";
  EXPECT_EQ(keyring_->abandoned(), 0);
  advance(2s);
  EXPECT_EQ(keyring_->abandoned(), 1);
  // The second read reaches the keyring although its caller left long ago: giving up ends the
  // waiting, not the queued call.
  EXPECT_EQ(keyring_->calls().size(), before + 2);
  EXPECT_EQ(finish(store_->read(kUser)).credentials, sftpCredentials());
}

// A clear that meets a locked or silent keyring leaves a note: reads answer
// none and retry the clear until it succeeds, and so does the next start.
TEST_F(CredentialStoreTest, AFailedClearIsRetriedAndHidesTheRecordMeanwhile) {
  EXPECT_FALSE(writeFails(*store_, sftpCredentials()));
  keyring_->answerNext(Answer::fail(Kind::locked));
  auto lockedClear = store_->clear();
  // A refusal ends the clear at once, and without an exception; the note in the preferences is the
  // sole sign that the record is still there.
  EXPECT_EQ(run(lockedClear), 0ms);
  EXPECT_TRUE(clearPending());
  EXPECT_TRUE(stored().has_value());

  // This answer is for the retry of the clear that the read sets off.
  keyring_->answerNext(Answer::fail(Kind::locked));
  EXPECT_EQ(finish(store_->read(kUser)), SavedDeviceStorageCredentials::none());
  // The read may answer before its retry has ended, so pending work is run before the note is
  // checked.
  drain();
  EXPECT_TRUE(clearPending()) << "the retry met the locked keyring too";
  EXPECT_TRUE(stored().has_value());

  // The next start: the retry succeeds.
  store_ = make();
  // The note is kept in the preferences, so this new store finds it and removes the record without
  // a read having to trigger it.
  finish(store_->resumePendingClear());
  EXPECT_FALSE(clearPending());
  EXPECT_FALSE(stored().has_value());

  // A silent clear leaves the note as well; a later write removes it.
  EXPECT_FALSE(writeFails(*store_, sftpCredentials()));
  keyring_->answerNext(Answer::silent());
  auto clear = store_->clear();
  EXPECT_EQ(run(clear), 3000ms);
  EXPECT_TRUE(clearPending());
  // Takes the silent removal past its 30 s, so that it is dropped from the chain. Otherwise the
  // write would wait behind it and time out.
  advance(30s);
  EXPECT_FALSE(writeFails(*store_, webdavCredentials()));
  // A note left in place would hide the record just written, and the next retry would delete it.
  EXPECT_FALSE(clearPending());
  EXPECT_EQ(finish(store_->read(kUser)).credentials, webdavCredentials());
}

TEST_F(CredentialStoreTest, WithoutASecretServiceAClearLeavesNoNote) {
  // Applies to each call from here on, not just the next one. With no service there can be no
  // record to clear later, so no note is needed, and the read says nothing saved instead of
  // locked. A write still has to fail, since nothing was kept.
  keyring_->answerAll(Answer::fail(Kind::noService));
  finish(store_->clear());
  EXPECT_FALSE(clearPending());
  EXPECT_EQ(finish(store_->read(kUser)), SavedDeviceStorageCredentials::none());
  EXPECT_TRUE(writeFails(*store_, sftpCredentials()));
}

// The session's cleanup forgets the credentials; a keyring that refuses the
// removal leaves it pending and stops nothing after it.
TEST_F(CredentialStoreTest, ASessionEndClearsAndAFailingClearDoesNotStopTheCleanup) {
  KeyringDeviceStorageAccess access({
      .credentials = store_.get(),
      .signedInUserId = []() -> std::optional<std::int64_t> { return std::nullopt; },
      .createTransport = createPlatformDeviceStorageTransport,
      .supports = deviceStorageSupports,
  });
  // Collects the step that comes after the credentials in the cleanup. It is declared before the
  // delegate because the action keeps a reference to it, as the other action does to the access
  // object.
  std::vector<std::string> steps;
  AuthSessionLocalDataDelegate::Actions actions;
  actions.clearOwnStorageCredentials = [&access] { return access.clearCredentials(); };
  actions.clearRemoteMedia = [&steps]() -> Task<void> {
    steps.push_back("remote media");
    co_return;
  };
  AuthSessionLocalDataDelegate delegate(std::move(actions));
  // Makes a new task each time, because the test ends a session twice.
  const auto sessionEnd = [&] {
    return delegate.afterSessionCleared(AuthSessionTransition::logout, LocalLibraryDisposition::keep);
  };

  EXPECT_FALSE(writeFails(*store_, sftpCredentials()));
  finish(sessionEnd());
  EXPECT_FALSE(stored().has_value());
  EXPECT_EQ(steps, std::vector<std::string>{"remote media"});

  EXPECT_FALSE(writeFails(*store_, sftpCredentials()));
  keyring_->answerNext(Answer::fail(Kind::locked));
  // finish would pass on an exception, so this line also shows that the refused removal does not
  // surface from the cleanup.
  finish(sessionEnd());
  // The second entry comes from the second session end and proves that the step after the failed
  // clear still ran.
  EXPECT_EQ(steps, (std::vector<std::string>{"remote media", "remote media"}));
  EXPECT_TRUE(stored().has_value());
  EXPECT_TRUE(clearPending());
  EXPECT_EQ(finish(store_->read(kUser)), SavedDeviceStorageCredentials::none());
}

}  // namespace
}  // namespace lumarex
