/*
 * Opens the preferences store on first use and keeps it in store_. Callers that find it empty meet
 * in the single flight, which runs openOnce.
 */
#include "storage/instance/app_preferences.hpp"

#include <glib.h>

#include <functional>

#include "storage/instance/app_instance_lock.hpp"
#include "storage/preferences/json_preferences_store.hpp"

namespace lumarex {

std::filesystem::path applicationSupportDirectory() {
  return std::filesystem::path(g_get_user_data_dir()) / kApplicationId;
}

AppPreferences::AppPreferences(std::filesystem::path supportDirectory, const AppInstanceLock& lock)
    : supportDirectory_(std::move(supportDirectory)), lock_(lock) {}

Task<std::shared_ptr<PreferencesStore>> AppPreferences::open() {
  if (!store_) {
    std::function<Task<void>()> job = [this] { return openOnce(); };
    co_await flight_.run(std::move(job));
  }
  co_return store_;
}

Task<void> AppPreferences::openOnce() {
  // An earlier run may have filled store_; a second store would write the same file from its own
  // memory.
  if (store_) co_return;
  JsonPreferencesStore::Options options;
  options.file = supportDirectory_ / kPreferencesFileName;
  // The lock is asked whenever the store calls this, so a refusal recorded after opening still
  // counts.
  options.mayWrite = [&lock = lock_] { return !lock.refused(); };
  store_ = co_await JsonPreferencesStore::open(std::move(options));
}

}  // namespace lumarex
