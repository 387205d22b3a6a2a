#include "providers/settings/setting.hpp"

#include "core/async.hpp"

namespace lumarex::settings {

namespace {

Task<void> removeDetached(std::shared_ptr<PreferencesStore> store, std::string key) {
  co_await store->remove(std::move(key));
}

}  // namespace

const char* preferenceKindName(const PreferenceValue& value) {
  switch (value.index()) {
    case 0:
      return "a text";
    case 1:
      return "a whole number";
    case 2:
      return "a real";
    case 3:
      return "a flag";
    default:
      return "a list of texts";
  }
}

void removeRetiredKey(const std::shared_ptr<PreferencesStore>& store, std::string_view key) {
  std::string name(key);
  if (!store->contains(name)) return;
  // Runs to its end on its own: a preferences write that holds the store
  // itself, not the settings, started by a table load that has no scope.
  spawn(removeDetached(store, std::move(name)), "Preference removal failed");
}

}  // namespace lumarex::settings
