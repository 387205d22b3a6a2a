#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/testing/manual_time.hpp"
#include "fakes/memory_preferences_store.hpp"
#include "providers/settings_provider.hpp"
#include "storage/preferences/json_preferences_store.hpp"

namespace lumarex::testing {

// A settings store over a counting preferences store in a temporary folder,
// on a manual clock, with the platform's default albums folder under test
// control and a record of the thumbnail profiles and folder-access calls.
class SettingsFixture : public ::testing::Test {
 protected:
  // The real preference file in the store's folder, opened as at start-up.
  static std::shared_ptr<PreferencesStore> openBackingStore(const std::filesystem::path& storeFolder) {
    return runUntilComplete(JsonPreferencesStore::open({.file = storeFolder / "preferences.json"}));
  }

  void SetUp() override {
    char pattern[] = "/tmp/lumarex-settings-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    useFreshStore();
  }

  // An empty store in a folder of its own.
  void useFreshStore() {
    storeFolder = folder / ("store-" + std::to_string(++storeCount));
    std::filesystem::create_directories(storeFolder);
    store = std::make_shared<MemoryPreferencesStore>(openBackingStore(storeFolder));
  }

  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  std::unique_ptr<SettingsProvider> makeProvider() {
    SettingsProviderServices services;
    services.openPreferences = [this]() -> Task<std::shared_ptr<PreferencesStore>> { co_return store; };
    services.resolveDefaultAlbumsFolder = [this]() -> Task<DefaultAlbumsFolderConfiguration> {
      co_return platformFolder;
    };
    services.applyThumbnailProfile = [this](const LocalImageThumbnailCacheProfile& p) {
      appliedProfiles.push_back(p.cacheKey());
    };
    services.rememberFolder = [this](std::string path) -> Task<void> {
      folderCalls.push_back("remember " + path);
      co_return;
    };
    services.forgetFolder = [this](std::string path) -> Task<void> {
      folderCalls.push_back("forget " + path);
      co_return;
    };
    services.clock = time;
    auto provider = std::make_unique<SettingsProvider>(std::move(services));
    provider->signal_changed().connect([this] { ++notifications; });
    return provider;
  }

  // A provider that has loaded the store; the load's notification and
  // writes are not counted.
  SettingsProvider& loaded() {
    provider = makeProvider();
    runUntilComplete(provider->load());
    notifications = 0;
    store->clearWriteLog();
    return *provider;
  }

  // What the store's file holds now ("" before its first write).
  std::string storedFileText() const {
    std::ifstream in(storeFolder / "preferences.json");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Loads a second provider from the same store, as the next start would.
  std::unique_ptr<SettingsProvider> reloaded() {
    // A store kept in a file is opened afresh, as at the next start.
    if (auto backing = openBackingStore(storeFolder)) store = std::make_shared<MemoryPreferencesStore>(backing);
    auto next = makeProvider();
    runUntilComplete(next->load());
    return next;
  }

  template <typename T>
  static void run(Task<T> task) {
    runUntilComplete(std::move(task));
  }

  // Drives a task that was already started to its end, in place.
  static void finish(Task<void>& task) {
    while (!task.done()) iterateCurrentContext(true);
    task.result();
  }

  std::filesystem::path folder;
  std::filesystem::path storeFolder;
  int storeCount = 0;
  std::shared_ptr<MemoryPreferencesStore> store;
  std::shared_ptr<ManualTime> time = std::make_shared<ManualTime>();
  DefaultAlbumsFolderConfiguration platformFolder{true, "/home/u/Pictures/Lumarex"};
  std::vector<std::string> appliedProfiles;
  std::vector<std::string> folderCalls;
  std::unique_ptr<SettingsProvider> provider;
  int notifications = 0;
};

}  // namespace lumarex::testing
