#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/task.hpp"
#include "storage/preferences/preferences_store.hpp"

namespace lumarex::settings {

// What the sections of the settings share: the preferences store once the
// settings are loaded, and the settings' one change notification.
//
// Until the store is open every write is skipped, so setters called before
// the load only change memory. A write's answer from the store is not looked
// at; an error it throws reaches the caller.
class SettingsLink {
 public:
  using Entries = std::vector<std::pair<std::string, PreferenceValue>>;

  explicit SettingsLink(std::function<void()> notify) : notify_(std::move(notify)) {}
  SettingsLink(const SettingsLink&) = delete;
  SettingsLink& operator=(const SettingsLink&) = delete;

  void open(std::shared_ptr<PreferencesStore> store) { store_ = std::move(store); }
  bool isOpen() const { return store_ != nullptr; }
  const std::shared_ptr<PreferencesStore>& store() const { return store_; }

  void notify() const { notify_(); }

  // Writes `value`, or removes the key when none.
  Task<void> put(std::string key, std::optional<PreferenceValue> value);
  // Several keys as one write of the store.
  Task<void> writeMany(Entries entries);
  // Always handed to the store, even when the key is not there now: an
  // earlier write of it may still be waiting for its turn, and only the
  // store knows. Removing a key that stays absent writes nothing.
  Task<void> remove(std::string key);

 private:
  std::function<void()> notify_;
  std::shared_ptr<PreferencesStore> store_;
};

}  // namespace lumarex::settings
