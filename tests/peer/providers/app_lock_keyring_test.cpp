/*
 * Runs the PIN lock against a secret service the test hosts and a preferences file in a temporary
 * folder. start() throws the current provider away and builds a new one from the same keyring
 * client and file, so whatever a test sees after a second start() came through storage and not
 * from memory. The tests enable a PIN, start again and check the locked state and the unlock
 * outcome, once with the keyring open and once with it locked between the two starts.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/async.hpp"
#include "core/clock.hpp"
#include "core/timers.hpp"
#include "engine/testing/fake_host.hpp"
#include "providers/device_app_lock_provider.hpp"
#include "servers/secret_service/secret_service_peer.hpp"
#include "services/app_lock/secure_app_lock_store.hpp"
#include "services/secrets/libsecret_secret_store.hpp"
#include "storage/preferences/json_preferences_store.hpp"

namespace lumarex {
namespace {

using Store = SecureAppLockStore;
using Outcome = PinCheckOutcome;

// Counts sign-outs instead of doing them, so a test can show that a refused PIN check did not end
// the session.
class NoSession final : public AppLockSession {
 public:
  Task<void> signOutOverAppLock() override {
    ++signOuts;
    co_return;
  }
  int signOuts = 0;
};

// The app lock over the real keyring on a bus of the test's own, and a real
// preferences file.
class AppLockKeyringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/lumarex-app-lock-peer-XXXXXX";
    root_ = mkdtemp(pattern);
  }
  void TearDown() override {
    provider_.reset();
    std::filesystem::remove_all(root_);
  }

  // A new start of the app: the preferences read from the file, a new store
  // and a new provider, loaded.
  DeviceAppLockProvider& start() {
    // This ends the provider an earlier start() returned, so a reference kept from that call must
    // not be used again.
    provider_.reset();
    prefs_ = runUntilComplete(JsonPreferencesStore::open({.file = root_ / "preferences.json"}));
    Store::Services stored;
    stored.secrets = secrets_;
    stored.preferences = [prefs = prefs_]() -> Task<std::shared_ptr<PreferencesStore>> { co_return prefs; };
    stored.isFreshInstall = []() -> Task<bool> { co_return false; };
    stored.timers = &timers_;
    DeviceAppLockProvider::Services services;
    services.store = std::make_shared<Store>(std::move(stored));
    services.platform = std::make_shared<AppLockPlatform>(nullptr);
    services.session = &session_;
    services.onForget = []() -> Task<void> { co_return; };
    services.clock = &clock_;
    provider_ = std::make_unique<DeviceAppLockProvider>(std::move(services));
    runUntilComplete(provider_->load());
    return *provider_;
  }

  std::optional<std::string> keyringRecord() { return runUntilComplete(secrets_->lookup(Store::kSecretKey)); }

  testing::SecretServicePeer peer_;
  engine::FakeHost host_;
  std::shared_ptr<LibsecretSecretStore> secrets_ =
      std::make_shared<LibsecretSecretStore>(LibsecretSecretStore::Options{.prompt = false});
  GLibTimers timers_;
  SystemClock clock_;
  NoSession session_;
  std::filesystem::path root_;
  std::shared_ptr<JsonPreferencesStore> prefs_;
  // Declared last and so destroyed first: it holds plain pointers to the timers, clock and session
  // above.
  std::unique_ptr<DeviceAppLockProvider> provider_;
};

TEST_F(AppLockKeyringTest, VerifiedWriteLeavesNoCopyInThePreferences) {
  runUntilComplete(start().enable("20242025", false));
  const auto record = keyringRecord();
  ASSERT_TRUE(record);
  EXPECT_NE(record->find("\"pin\":{\"salt\""), std::string::npos);
  EXPECT_FALSE(prefs_->contains(Store::kFallbackKey));
  EXPECT_EQ(prefs_->getBool(Store::kEnabledKey), true);

  EXPECT_TRUE(start().locked());
  EXPECT_EQ(runUntilComplete(provider_->unlockWithPin("20242025")), Outcome::accepted);
  EXPECT_FALSE(provider_->locked());
}

TEST_F(AppLockKeyringTest, LockedKeyringStartsLockedUntilItOpens) {
  runUntilComplete(start().enable("20242025", false));
  peer_.lock();

  DeviceAppLockProvider& lock = start();
  EXPECT_TRUE(lock.unreadable());
  EXPECT_TRUE(lock.enabled());
  EXPECT_TRUE(lock.locked());
  // The right PIN gets unavailable, not accepted, because the record it would be compared with
  // cannot be read. The lock stays closed.
  EXPECT_EQ(runUntilComplete(lock.unlockWithPin("20242025")), Outcome::unavailable);
  EXPECT_TRUE(lock.locked());

  peer_.unlock();
  // The same provider accepts the PIN once the keyring opens; no new start is needed.
  EXPECT_EQ(runUntilComplete(lock.unlockWithPin("20242025")), Outcome::accepted);
  EXPECT_FALSE(lock.unreadable());
  EXPECT_FALSE(lock.locked());
  EXPECT_EQ(session_.signOuts, 0);
}

}  // namespace
}  // namespace lumarex
