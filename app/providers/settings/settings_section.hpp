#pragma once

#include <string>
#include <utility>

#include "core/task.hpp"
#include "providers/settings/setting.hpp"
#include "providers/settings/settings_link.hpp"

namespace lumarex::settings {

// Base of one section of the settings: the setter patterns over table
// entries. A section lives inside the settings provider, and its coroutines
// run in the provider's scope, which ends them before the sections go.
class SettingsSection {
 public:
  SettingsSection(const SettingsSection&) = delete;
  SettingsSection& operator=(const SettingsSection&) = delete;

 protected:
  explicit SettingsSection(SettingsLink& link) : link_(link) {}
  ~SettingsSection() = default;

  // The usual setter: the value is normalised by the entry's codec; when it
  // equals the present one nothing happens; otherwise memory changes, the
  // key is written (or removed) and waited for, then listeners hear once.
  template <typename Record, typename Codec>
  Task<void> change(Record& values, Setting<Record, Codec> entry, typename Codec::Value value) {
    value = normalised(entry.codec, std::move(value));
    if (values.*entry.field == value) co_return;
    values.*entry.field = std::move(value);
    co_await storeAndNotify(values, entry);
  }

  // Writes the entry's present value (or removes its key), then notifies.
  template <typename Record, typename Codec>
  Task<void> storeAndNotify(const Record& values, Setting<Record, Codec> entry) {
    co_await store(values, entry);
    link_.notify();
  }

  // Writes the entry's present value (or removes its key); no notification.
  template <typename Record, typename Codec>
  Task<void> store(const Record& values, Setting<Record, Codec> entry) {
    return link_.put(std::string(entry.key), entry.codec.encode(values.*entry.field));
  }

  SettingsLink& link_;
};

}  // namespace lumarex::settings
