/*
 * Builds a SecureSessionTokenStore whose surroundings a test can script and inspect: a fake
 * keyring, preferences in memory, a real file under a temporary folder and a clock that run()
 * advances. make() wires them together, and tests then pass the store's tasks to run() or
 * finish(), which alternate between letting the loop work and moving the clock. plantFile(),
 * fileContents() and keyringItem() go around the store to prepare or check what it keeps.
 */
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/testing/manual_time.hpp"
#include "fakes/fake_secret_store.hpp"
#include "fakes/memory_preferences_store.hpp"
#include "services/session/private_file_session_token_store.hpp"
#include "services/session/secure_session_token_store.hpp"
#include "support/wait.hpp"

namespace lumarex::testing {

// A keyring store over the scripted keyring, the manual clock, preferences in
// memory and a private file in a folder of the test's own.
class SessionTokenFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/lumarex-session-XXXXXX";
    root_ = mkdtemp(pattern);
    support_ = root_ / "app.lumarex.linux";
  }
  void TearDown() override {
    // The store goes before its folder is removed and before the clock it points to is destroyed.
    store_.reset();
    std::filesystem::remove_all(root_);
  }

  PreferencesSource preferenceSource() {
    auto prefs = prefs_;
    return [prefs]() -> Task<std::shared_ptr<PreferencesStore>> { co_return prefs; };
  }

  // A second call replaces the store but keeps the keyring, preferences and file, so a test can
  // see what a new store makes of the old one's traces. fresh_ is read when the store asks, so it
  // may still be changed after this call.
  SecureSessionTokenStore& make() {
    SecureSessionTokenStore::Services services;
    services.secrets = keyring_;
    services.fallback = std::make_shared<PrivateFileSessionTokenStore>(support_, preferenceSource());
    fallback_ = services.fallback;
    services.preferences = preferenceSource();
    services.isFreshInstall = [this]() -> Task<bool> {
      ++freshAsked_;
      co_return fresh_;
    };
    services.timers = &time_;
    store_ = std::make_unique<SecureSessionTokenStore>(std::move(services));
    return *store_;
  }

  SecureSessionTokenStore& store() { return store_ ? *store_ : make(); }

  // Loop steps until the task ends or waits on the keyring's clock.
  template <typename T>
  void settle(Task<T>& task) {
    ASSERT_TRUE(waitFor([&] { return task.done() || keyring_->inFlight() > 0; }));
  }

  // Starts the task and moves the clock in small steps until it ends or
  // `limit` has passed; answers the time it took.
  template <typename T>
  std::chrono::milliseconds run(Task<T>& task, std::chrono::milliseconds limit = std::chrono::minutes(5)) {
    // Time is counted in steps of 100 ms: a task that needs 250 ms of the clock is answered as
    // 300. On reaching the limit the task is left unfinished, so callers check done().
    const auto start = time_.monotonicNow();
    task.start();
    settle(task);
    while (!task.done() && time_.monotonicNow() - start < limit) {
      time_.advance(std::chrono::milliseconds(100));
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

  void plantFile(const std::string& contents) {
    std::filesystem::create_directories(support_);
    FILE* out = fopen(tokenFile().c_str(), "w");
    fputs(contents.c_str(), out);
    fclose(out);
  }
  std::optional<std::string> fileContents() const {
    if (!std::filesystem::exists(tokenFile())) return std::nullopt;
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(tokenFile().c_str(), &contents, &length, nullptr)) return std::nullopt;
    std::string out(contents, length);
    g_free(contents);
    return out;
  }
  std::filesystem::path tokenFile() const { return support_ / PrivateFileSessionTokenStore::kFileName; }

  std::optional<std::string> keyringItem(const std::string& key) const {
    auto it = keyring_->items.find(key);
    if (it == keyring_->items.end()) return std::nullopt;
    return it->second;
  }

  ManualTime time_;
  std::shared_ptr<FakeSecretStore> keyring_ = std::make_shared<FakeSecretStore>(time_);
  std::shared_ptr<MemoryPreferencesStore> prefs_ = std::make_shared<MemoryPreferencesStore>();
  std::shared_ptr<PrivateFileSessionTokenStore> fallback_;
  bool fresh_ = false;
  int freshAsked_ = 0;
  std::filesystem::path root_;
  std::filesystem::path support_;
  std::unique_ptr<SecureSessionTokenStore> store_;
};

}  // namespace lumarex::testing
