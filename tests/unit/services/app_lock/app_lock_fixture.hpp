#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/async.hpp"
#include "core/testing/manual_time.hpp"
#include "fakes/fake_secret_store.hpp"
#include "fakes/memory_preferences_store.hpp"
#include "services/app_lock/secure_app_lock_store.hpp"
#include "storage/preferences/json_preferences_store.hpp"
#include "support/wait.hpp"

namespace lumarex::testing {

// The app lock's store over the scripted keyring, the manual clock and a
// real preferences file in a folder of the test's own (with a write log in
// front of it).
class AppLockFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumarex-app-lock-XXXXXX";
    root_ = mkdtemp(pattern);
    file_ = root_ / "support" / "preferences.json";
    openPreferences();
  }
  void TearDown() override {
    store_.reset();
    std::filesystem::remove_all(root_);
  }

  // Opens the file afresh, as a new process would.
  void openPreferences() {
    auto json = runUntilComplete(JsonPreferencesStore::open({.file = file_}));
    prefs_ = std::make_shared<MemoryPreferencesStore>(json);
  }

  // A second process's view of the same file.
  std::shared_ptr<JsonPreferencesStore> otherProcess() {
    return runUntilComplete(JsonPreferencesStore::open({.file = file_}));
  }

  PreferencesSource preferenceSource() {
    return [this]() -> Task<std::shared_ptr<PreferencesStore>> { co_return prefs_; };
  }

  std::shared_ptr<SecureAppLockStore> makeStore() {
    SecureAppLockStore::Services services;
    services.secrets = keyring_;
    services.preferences = preferenceSource();
    services.isFreshInstall = [this]() -> Task<bool> {
      ++freshAsked_;
      co_return fresh_;
    };
    services.timers = &time_;
    store_ = std::make_shared<SecureAppLockStore>(std::move(services));
    return store_;
  }

  SecureAppLockStore& store() { return store_ ? *store_ : *makeStore(); }

  // Loop steps until the task ends or waits on the keyring's clock.
  template <typename T>
  void settle(Task<T>& task) {
    ASSERT_TRUE(waitFor([&] { return task.done() || keyring_->inFlight() > 0; }));
  }

  // Starts the task and moves the clock in steps until it ends; answers the
  // time it took on the manual clock.
  template <typename T>
  std::chrono::milliseconds run(Task<T>& task, std::chrono::milliseconds limit = std::chrono::minutes(5)) {
    const auto start = time_.monotonicNow();
    task.start();
    settle(task);
    while (!task.done() && time_.monotonicNow() - start < limit) {
      time_.advance(std::chrono::milliseconds(500));
      settle(task);
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(time_.monotonicNow() - start);
  }

  template <typename T>
  T finish(Task<T> task) {
    run(task);
    EXPECT_TRUE(task.done());
    return task.result();
  }

  std::optional<std::string> keyringItem() const {
    auto it = keyring_->items.find(SecureAppLockStore::kSecretKey);
    if (it == keyring_->items.end()) return std::nullopt;
    return it->second;
  }

  ManualTime time_;
  std::shared_ptr<FakeSecretStore> keyring_ = std::make_shared<FakeSecretStore>(time_);
  std::shared_ptr<MemoryPreferencesStore> prefs_;
  bool fresh_ = false;
  int freshAsked_ = 0;
  std::filesystem::path root_;
  std::filesystem::path file_;
  std::shared_ptr<SecureAppLockStore> store_;
};

}  // namespace lumarex::testing
