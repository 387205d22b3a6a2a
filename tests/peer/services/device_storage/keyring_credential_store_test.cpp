// The own-storage credentials in the real keyring (gnome-keyring on a bus of
// the test's own): across store instances, locked, paused and after a clear
// that could not reach it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/async.hpp"
#include "core/timers.hpp"
#include "fakes/memory_preferences_store.hpp"
#include "servers/secret_service/secret_service_peer.hpp"
#include "services/device_storage/secure_device_storage_credential_store.hpp"
#include "services/secrets/libsecret_secret_store.hpp"
#include "support/secret_scan.hpp"
#include "support/wait.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;
using Store = SecureDeviceStorageCredentialStore;

constexpr std::int64_t kUser = 41;

DeviceStorageCredentials davCredentials(std::string password) {
  return {StorageKind::webdav, "https://dav.example.org/photos", "anna", std::move(password), std::nullopt,
          std::nullopt};
}

class KeyringCredentialStoreTest : public ::testing::Test {
 protected:
  KeyringCredentialStoreTest() {
    for (const char* secret : {"first-pass-0001", "second-pass-0002", "keyring-pass-0003"}) scan_.add(secret);
  }
  void TearDown() override { scan_.expectClean(); }

  // A store as a start of the app builds it: a keyring without its prompt
  // for reads and one with it for the rest.
  std::unique_ptr<Store> make(Store::Options options = {}) {
    Store::Services services;
    services.quiet = std::make_shared<LibsecretSecretStore>(LibsecretSecretStore::Options{.prompt = false});
    services.prompting = std::make_shared<LibsecretSecretStore>(LibsecretSecretStore::Options{.prompt = true});
    auto prefs = prefs_;
    services.preferences = [prefs]() -> Task<std::shared_ptr<PreferencesStore>> { co_return prefs; };
    services.timers = &timers_;
    return std::make_unique<Store>(std::move(services), options);
  }

  static bool writeFails(Store& store, DeviceStorageCredentials credentials) {
    try {
      runUntilComplete(store.write(std::move(credentials), kUser));
    } catch (const DeviceStorageKeystoreUnavailableException&) {
      return true;
    }
    return false;
  }

  bool clearPending() const { return prefs_->getBool(Store::kClearPendingKey) == true; }

  testing::SecretServicePeer peer_;
  GLibTimers timers_;
  std::shared_ptr<testing::MemoryPreferencesStore> prefs_ = std::make_shared<testing::MemoryPreferencesStore>();
  testing::SecretScan scan_;
};

TEST_F(KeyringCredentialStoreTest, ARecordWrittenByOneStartIsReadByTheNext) {
  {
    auto first = make();
    EXPECT_EQ(runUntilComplete(first->read(kUser)), SavedDeviceStorageCredentials::none());
    EXPECT_FALSE(writeFails(*first, davCredentials("first-pass-0001")));
  }
  auto next = make();
  EXPECT_EQ(runUntilComplete(next->read(kUser)).credentials, davCredentials("first-pass-0001"));
  EXPECT_EQ(runUntilComplete(next->read(kUser + 1)), SavedDeviceStorageCredentials::none());
  runUntilComplete(next->clear());
  EXPECT_EQ(runUntilComplete(make()->read(kUser)), SavedDeviceStorageCredentials::none());
  EXPECT_EQ(peer_.itemCount(), 0);
}

TEST_F(KeyringCredentialStoreTest, ALockedKeyringReadsAsLockedAndTakesNoWrite) {
  auto store = make();
  EXPECT_FALSE(writeFails(*store, davCredentials("first-pass-0001")));
  peer_.lock();
  const auto read = runUntilComplete(store->read(kUser));
  EXPECT_TRUE(read.locked);
  EXPECT_FALSE(read.credentials.has_value());
  EXPECT_TRUE(peer_.locked()) << "no prompt unlocked it";
  EXPECT_TRUE(writeFails(*store, davCredentials("second-pass-0002")));
  peer_.unlock();
  EXPECT_EQ(runUntilComplete(store->read(kUser)).credentials, davCredentials("first-pass-0001"));
}

// A write the paused keyring does not answer fails within the limit; the
// old record written back after it lands after it once the keyring goes on.
TEST_F(KeyringCredentialStoreTest, APutBackQueuedAfterAPausedWriteLandsLast) {
  auto store = make({.answerLimit = 200ms});
  EXPECT_FALSE(writeFails(*store, davCredentials("first-pass-0001")));
  peer_.pause();
  EXPECT_TRUE(writeFails(*store, davCredentials("second-pass-0002")));
  EXPECT_TRUE(writeFails(*store, davCredentials("first-pass-0001")));
  peer_.resume();
  // A read on the same store waits for both writes; one that runs out of
  // time is asked again.
  std::optional<DeviceStorageCredentials> landed;
  ASSERT_TRUE(testing::waitFor(
      [&] {
        const auto read = runUntilComplete(store->read(kUser));
        landed = read.credentials;
        return !read.locked;
      },
      30s));
  EXPECT_EQ(landed, davCredentials("first-pass-0001"));
  EXPECT_EQ(runUntilComplete(make()->read(kUser)).credentials, davCredentials("first-pass-0001"));
}

TEST_F(KeyringCredentialStoreTest, AClearUnderALockIsFinishedByTheNextStart) {
  auto store = make();
  EXPECT_FALSE(writeFails(*store, davCredentials("keyring-pass-0003")));
  peer_.lock();
  runUntilComplete(store->clear());
  EXPECT_TRUE(clearPending());
  peer_.unlock();
  EXPECT_EQ(peer_.itemCount(), 1) << "still there until the retry";
  store = make();
  runUntilComplete(store->resumePendingClear());
  EXPECT_FALSE(clearPending());
  EXPECT_EQ(peer_.itemCount(), 0);
  EXPECT_EQ(runUntilComplete(store->read(kUser)), SavedDeviceStorageCredentials::none());
}

}  // namespace
}  // namespace lumarex
