#pragma once

#include <filesystem>
#include <memory>

#include "common/preferences/preferences_store.hpp"
#include "core/task.hpp"

namespace lumarex {

inline constexpr const char* kApplicationId = "app.lumarex.linux";
inline constexpr const char* kPreferencesFileName = "preferences.json";

// The XDG data directory joined with the application id.
std::filesystem::path applicationSupportDirectory();

// The app's one preferences store: "preferences.json" in the application
// support directory, opened on first use and shared by every caller. A
// process that did not get the instance lock never writes it.
Task<std::shared_ptr<PreferencesStore>> appPreferences();

}  // namespace lumarex
