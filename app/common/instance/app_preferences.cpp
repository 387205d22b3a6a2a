/*
 * Opens the JSON preferences store on first demand and hands the same shared pointer to later
 * callers; the store and the flight that runs its opening live in one process-wide object.
 */
#include "common/instance/app_preferences.hpp"

#include <glib.h>

#include <functional>

#include "common/instance/app_instance_lock.hpp"
#include "common/preferences/json_preferences_store.hpp"
#include "core/single_flight.hpp"

namespace lumarex {
namespace {

struct Shared {
  std::shared_ptr<PreferencesStore> store;
  SingleFlight flight;
};

Shared& shared() {
  static auto* s = new Shared();
  return *s;
}

Task<void> openShared() {
  // A later run must not replace a store that callers already hold.
  if (shared().store) co_return;
  JsonPreferencesStore::Options options;
  options.file = applicationSupportDirectory() / kPreferencesFileName;
  // A callback, so the lock's state is read whenever the store asks, not fixed at opening.
  options.mayWrite = [] { return !AppInstanceLock::process().refused(); };
  shared().store = co_await JsonPreferencesStore::open(std::move(options));
}

}  // namespace

std::filesystem::path applicationSupportDirectory() {
  return std::filesystem::path(g_get_user_data_dir()) / kApplicationId;
}

Task<std::shared_ptr<PreferencesStore>> appPreferences() {
  if (!shared().store) {
    std::function<Task<void>()> job = [] { return openShared(); };
    co_await shared().flight.run(std::move(job));
  }
  co_return shared().store;
}

}  // namespace lumarex
