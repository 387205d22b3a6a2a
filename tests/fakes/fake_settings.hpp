#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/async.hpp"
#include "fakes/memory_preferences_store.hpp"
#include "providers/settings_provider.hpp"

namespace lumarex::testing {

// The real settings store over preferences kept in memory, loaded and ready:
// screens see exactly what the app would read from `values`. The default
// albums folder is none and nothing reaches the thumbnail cache or the
// desktop's folder access.
struct FakeSettings {
  std::shared_ptr<MemoryPreferencesStore> store = std::make_shared<MemoryPreferencesStore>();
  std::unique_ptr<SettingsProvider> settings;

  explicit FakeSettings(const std::map<std::string, PreferenceValue>& values = {}) {
    for (const auto& [key, value] : values) runUntilComplete(store->set(key, value));
    SettingsProviderServices services;
    services.openPreferences = [store = store]() -> Task<std::shared_ptr<PreferencesStore>> { co_return store; };
    services.resolveDefaultAlbumsFolder = []() -> Task<DefaultAlbumsFolderConfiguration> {
      co_return DefaultAlbumsFolderConfiguration{};
    };
    settings = std::make_unique<SettingsProvider>(std::move(services));
    runUntilComplete(settings->load());
  }

  SettingsProvider& operator*() { return *settings; }
  SettingsProvider* operator->() { return settings.get(); }
};

}  // namespace lumarex::testing
