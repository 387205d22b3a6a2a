/*
 * Drives the libsecret-backed secret store, and the session token store built on it, against a
 * keyring peer that the tests lock, pause, restart and kill. Stored items live in the peer, so a
 * second store object made inside a test sees what the first one wrote. Failures are reduced to
 * the error's kind, which keeps a locked keyring, an absent service and an empty result apart.
 * Tests that pause the peer also bound their calls with timers, since a paused daemon does not
 * answer.
 */
#include "services/secrets/libsecret_secret_store.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/async.hpp"
#include "core/started_task.hpp"
#include "core/timers.hpp"
#include "fakes/memory_preferences_store.hpp"
#include "servers/secret_service/secret_service_peer.hpp"
#include "services/session/private_file_session_token_store.hpp"
#include "services/session/secure_session_token_store.hpp"
#include "support/wait.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;
using Kind = SecretStoreError::Kind;

// Only SecretStoreError becomes a value; another exception type leaves the helper and fails the
// test. An empty result means the task ended without throwing.
std::optional<Kind> failureOf(Task<void> task) {
  try {
    runUntilComplete(std::move(task));
  } catch (const SecretStoreError& error) {
    return error.kind();
  }
  return std::nullopt;
}

// The value found is dropped, so an empty result covers both "found" and "nothing stored". Tests
// that care which it was call lookup directly.
std::optional<Kind> lookupFailure(LibsecretSecretStore& store, const std::string& key) {
  try {
    runUntilComplete(store.lookup(key));
  } catch (const SecretStoreError& error) {
    return error.kind();
  }
  return std::nullopt;
}

class LibsecretStoreTest : public ::testing::Test {
 protected:
  // Declared before store_, so the peer is constructed first and destroyed last.
  testing::SecretServicePeer peer_;
  LibsecretSecretStore store_{{.prompt = false}};
};

TEST_F(LibsecretStoreTest, StoresLooksUpReplacesAndRemoves) {
  EXPECT_EQ(runUntilComplete(store_.lookup("a.key")), std::nullopt);
  runUntilComplete(store_.store("a.key", "first value"));
  EXPECT_EQ(runUntilComplete(store_.lookup("a.key")), "first value");
  runUntilComplete(store_.store("a.key", "second value"));
  EXPECT_EQ(runUntilComplete(store_.lookup("a.key")), "second value");
  EXPECT_EQ(runUntilComplete(store_.lookup("other.key")), std::nullopt);
  runUntilComplete(store_.remove("a.key"));
  EXPECT_EQ(runUntilComplete(store_.lookup("a.key")), std::nullopt);
  // Removing a key that is already gone counts as success.
  EXPECT_EQ(failureOf(store_.remove("a.key")), std::nullopt);
}

// Locked is never "nothing stored": not without a prompt, and not when the
// prompt could not be shown (no prompter on this bus).
TEST_F(LibsecretStoreTest, LockedCollectionIsLockedForEveryCall) {
  runUntilComplete(store_.store("a.key", "value"));
  peer_.lock();
  // The item written through store_ is in the keyring, so both new stores face the same locked
  // item, one for each prompt setting.
  for (bool prompt : {false, true}) {
    SCOPED_TRACE(prompt ? "prompt on" : "prompt off");
    LibsecretSecretStore store({.prompt = prompt});
    EXPECT_EQ(lookupFailure(store, "a.key"), Kind::locked);
    EXPECT_EQ(failureOf(store.store("a.key", "other")), Kind::locked);
    EXPECT_EQ(failureOf(store.remove("a.key")), Kind::locked);
  }
}

// A keyring locked since its daemon started (an automatic login) answers
// every search with no items and no error. Empty is then not "nothing
// stored": every call is locked, and nothing is removed.
TEST_F(LibsecretStoreTest, KeyringLockedSinceItsStartIsLockedNotEmpty) {
  runUntilComplete(store_.store("a.key", "value"));
  peer_.restart(false);
  ASSERT_TRUE(peer_.locked());
  for (bool prompt : {false, true}) {
    SCOPED_TRACE(prompt ? "prompt on" : "prompt off");
    LibsecretSecretStore store({.prompt = prompt});
    EXPECT_EQ(lookupFailure(store, "a.key"), Kind::locked);
    // A key that was never written gets the same answer as a stored one, because a locked keyring
    // gives no way to tell them apart.
    EXPECT_EQ(lookupFailure(store, "never.stored"), Kind::locked);
    EXPECT_EQ(failureOf(store.remove("a.key")), Kind::locked);
    // No one answers the prompt here: it ends as if cancelled.
    EXPECT_EQ(failureOf(store.unlock()), Kind::locked);
  }
  // The refused removes left the single item from the start of the test in place.
  EXPECT_EQ(peer_.itemCount(), 1);
  peer_.unlock();
  // Once the peer is open the two keys differ again: one has its value, the other reads as empty.
  EXPECT_EQ(failureOf(store_.unlock()), std::nullopt);
  EXPECT_EQ(runUntilComplete(store_.lookup("a.key")), "value");
  EXPECT_EQ(runUntilComplete(store_.lookup("never.stored")), std::nullopt);
}

// A call given up is never cancelled under the keyring: it runs to its end,
// and the next call waits for it (no second call, and so no second unlock
// prompt, while one is pending).
TEST_F(LibsecretStoreTest, ACallGivenUpRunsToItsEndBeforeTheNext) {
  GLibTimers timers;
  peer_.pause();
  auto waited = [](StartedTask<void>& call, Timers& timers) -> Task<bool> {
    co_return co_await call.finishedWithin(timers, 200ms);
  };
  {
    // The inner block destroys the handle while the daemon is still paused; that is how the call
    // is given up.
    StartedTask<void> write(store_.store("a.key", "written while paused"));
    EXPECT_FALSE(runUntilComplete(waited(write, timers)));
  }
  // Both variables are declared before the task that holds references to them, so they outlive it.
  std::optional<std::string> read;
  bool answered = false;
  auto next = [](LibsecretSecretStore& store, std::optional<std::string>& read, bool& answered) -> Task<void> {
    read = co_await store.lookup("a.key");
    answered = true;
  };
  // Started before the daemon resumes, so the write is still pending. A lookup that overtook it
  // would leave read empty.
  StartedTask<void> reading(next(store_, read, answered));
  peer_.resume();
  // Waits on the flag and not on read, since read is also empty when a lookup finds nothing.
  ASSERT_TRUE(testing::waitFor([&] { return answered; }, 60s));
  EXPECT_EQ(read, "written while paused");
}

TEST(LibsecretStoreWithoutDaemon, NoDaemonIsNoService) {
  testing::SecretServicePeer peer({.startKeyring = false});
  LibsecretSecretStore store({.prompt = false});
  EXPECT_EQ(lookupFailure(store, "a.key"), Kind::noService);
  EXPECT_EQ(failureOf(store.store("a.key", "value")), Kind::noService);
}

// The store has already worked with a live daemon here, so the failure comes from losing it and
// not from a first connection.
TEST_F(LibsecretStoreTest, KilledDaemonIsNoService) {
  runUntilComplete(store_.store("a.key", "value"));
  peer_.kill();
  EXPECT_EQ(lookupFailure(store_, "a.key"), Kind::noService);
}

// A call to a paused daemon is given up after the wait: its coroutine is
// destroyed, its late answer after the daemon goes on reaches nobody, and
// the loop keeps running meanwhile.
TEST_F(LibsecretStoreTest, AbandonedCallToAPausedDaemonChangesNothing) {
  GLibTimers timers;
  runUntilComplete(store_.store("a.key", "value"));
  peer_.pause();
  bool resumedAfterAnswer = false;
  // The flag is set only after the co_await, so it stays false unless the coroutine continues past
  // the lookup.
  auto call = [](LibsecretSecretStore& store, bool& resumed) -> Task<std::optional<std::string>> {
    auto value = co_await store.lookup("a.key");
    resumed = true;
    co_return value;
  };
  int ticks = 0;
  Timer ticker = timers.every(10ms, [&] { ++ticks; });
  {
    StartedTask<std::optional<std::string>> lookup(call(store_, resumedAfterAnswer));
    auto waited = [](StartedTask<std::optional<std::string>>& lookup, Timers& timers) -> Task<bool> {
      co_return co_await lookup.finishedWithin(timers, 200ms);
    };
    EXPECT_FALSE(runUntilComplete(waited(lookup, timers)));
  }
  // 200 ms at one tick per 10 ms allows about 20 ticks; asking for 5 leaves room for a slow
  // machine.
  EXPECT_GE(ticks, 5);
  peer_.resume();
  // The daemon is answering again, and the abandoned call stayed abandoned.
  EXPECT_EQ(runUntilComplete(store_.lookup("a.key")), "value");
  // Three more ticks give the loop time to deliver a late answer, which would set the flag if the
  // coroutine were still there.
  const int before = ticks;
  ASSERT_TRUE(testing::waitFor([&] { return ticks >= before + 3; }));
  EXPECT_FALSE(resumedAfterAnswer);
}

// Every make() builds a new store over the same peer, directory and preferences, so a second one
// stands for the program after a restart.
class SecureSessionOverKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/lumarex-session-peer-XXXXXX";
    support_ = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(support_); }

  std::unique_ptr<SecureSessionTokenStore> make(SecureSessionTokenStore::Options options = {}) {
    // A local copy lets the lambda capture the shared_ptr and not this. The lambda is a coroutine
    // that reads its capture from the closure, so the closure must outlive that read.
    auto prefs = prefs_;
    PreferencesSource source = [prefs]() -> Task<std::shared_ptr<PreferencesStore>> { co_return prefs; };
    SecureSessionTokenStore::Services services;
    services.secrets = std::make_shared<LibsecretSecretStore>(LibsecretSecretStore::Options{.prompt = false});
    services.fallback = std::make_shared<PrivateFileSessionTokenStore>(support_, source);
    services.preferences = source;
    services.isFreshInstall = []() -> Task<bool> { co_return false; };
    // A plain pointer to a fixture member: stores must be gone before the fixture is, which the
    // tests ensure by holding them in locals.
    services.timers = &timers_;
    return std::make_unique<SecureSessionTokenStore>(std::move(services), options);
  }

  testing::SecretServicePeer peer_;
  GLibTimers timers_;
  std::filesystem::path support_;
  std::shared_ptr<testing::MemoryPreferencesStore> prefs_ = std::make_shared<testing::MemoryPreferencesStore>();
};

TEST_F(SecureSessionOverKeyring, TokenSurvivesARestartAndClearKeepsThePendingLogout) {
  {
    // The block destroys the first store, so the token read below cannot come from its memory.
    auto first = make();
    runUntilComplete(first->write("session-token"));
    runUntilComplete(first->savePendingLogout("pending-token"));
    EXPECT_FALSE(first->keepsInFile());
  }
  auto restarted = make();
  EXPECT_EQ(runUntilComplete(restarted->read()), "session-token");
  runUntilComplete(restarted->clear());
  EXPECT_EQ(runUntilComplete(restarted->read()), std::nullopt);
  EXPECT_EQ(runUntilComplete(restarted->takePendingLogout()), "pending-token");
  EXPECT_FALSE(std::filesystem::exists(support_ / PrivateFileSessionTokenStore::kFileName));
  EXPECT_TRUE(prefs_->keys().empty());
}

TEST_F(SecureSessionOverKeyring, LockedKeyringFailsTheReadAndTheWriteStoresNothing) {
  auto store = make();
  runUntilComplete(store->write("session-token"));
  peer_.lock();
  EXPECT_THROW(runUntilComplete(store->read()), SessionStoreLocked);
  // Unlike the read, this ends without throwing. The checks below show that it did not turn to the
  // file or the preferences instead.
  runUntilComplete(store->write("newer-token"));
  EXPECT_FALSE(store->keepsInFile());
  EXPECT_FALSE(std::filesystem::exists(support_ / PrivateFileSessionTokenStore::kFileName));
  EXPECT_TRUE(prefs_->keys().empty());
}

TEST_F(SecureSessionOverKeyring, PausedKeyringIsLockedNotBroken) {
  auto store = make({.firstWait = 200ms, .laterWait = 0ms, .shortStep = 200ms});
  runUntilComplete(store->write("session-token"));
  peer_.pause();
  EXPECT_THROW(runUntilComplete(store->read()), SessionStoreLocked);
  peer_.resume();
  // The same store object recovers, so a read that ran out of time must not leave it failed or
  // switched to the file.
  EXPECT_EQ(runUntilComplete(store->read()), "session-token");
  EXPECT_FALSE(store->keepsInFile());
}

}  // namespace
}  // namespace lumarex
