#pragma once

#include <filesystem>
#include <memory>

#include "core/single_flight.hpp"
#include "core/task.hpp"
#include "storage/preferences/preferences_store.hpp"

namespace lumarex {

class AppInstanceLock;

inline constexpr const char* kApplicationId = "app.lumarex.linux";
inline constexpr const char* kPreferencesFileName = "preferences.json";

// The XDG data directory joined with the application id.
std::filesystem::path applicationSupportDirectory();

// The app's one preferences store: "preferences.json" in the application
// support directory, opened on first use and shared by every caller. While
// `lock` says this process was refused the library, the store never writes.
// The lock must outlive every store this opens; the composition root, which
// owns both, makes the lock first.
class AppPreferences {
 public:
  AppPreferences(std::filesystem::path supportDirectory, const AppInstanceLock& lock);
  AppPreferences(const AppPreferences&) = delete;
  AppPreferences& operator=(const AppPreferences&) = delete;

  // Callers that arrive while the file is being read share that read.
  Task<std::shared_ptr<PreferencesStore>> open();

 private:
  Task<void> openOnce();

  std::filesystem::path supportDirectory_;
  const AppInstanceLock& lock_;
  std::shared_ptr<PreferencesStore> store_;
  SingleFlight flight_;
};

}  // namespace lumarex
