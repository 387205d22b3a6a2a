/*
 * Passes writes and removals on to the preferences store, doing nothing while no store is open.
 */
#include "providers/settings/settings_link.hpp"

namespace lumarex::settings {

// Each coroutine holds the store itself across its wait, never `this`.

Task<void> SettingsLink::put(std::string key, std::optional<PreferenceValue> value) {
  if (!store_) co_return;
  auto store = store_;
  // None from a codec becomes a removal, so the next load finds the key absent and decodes its
  // default.
  if (value) {
    co_await store->set(std::move(key), std::move(*value));
  } else {
    co_await store->remove(std::move(key));
  }
}

Task<void> SettingsLink::writeMany(Entries entries) {
  if (!store_ || entries.empty()) co_return;
  auto store = store_;
  co_await store->setMany(std::move(entries));
}

Task<void> SettingsLink::remove(std::string key) {
  if (!store_) co_return;
  auto store = store_;
  co_await store->remove(std::move(key));
}

}  // namespace lumarex::settings
