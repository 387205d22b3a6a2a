#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "providers/settings/preference_kind_error.hpp"
#include "storage/preferences/preferences_store.hpp"

// One stored setting is one table entry: the key it is stored under, the
// field of a section's record that holds it in memory, and the codec that
// reads, writes and bounds it (its default is what the codec reads from an
// absent key). Loading, writing and the tests all walk the same tables, so a
// key is spelled in one place.
namespace lumarex::settings {

template <typename Record, typename Codec>
struct Setting {
  using Value = typename Codec::Value;

  std::string_view key;  // whole, or the part after a prefix the section adds
  Value Record::*field;
  Codec codec;
};

template <typename Record, typename Value, typename Codec>
constexpr Setting<Record, Codec> setting(std::string_view key, Value Record::*field, Codec codec) {
  static_assert(std::is_same_v<Value, typename Codec::Value>, "the codec does not hold this field's type");
  return {key, field, codec};
}

// A key that no version reads any more: every load removes it, without
// waiting for the removal.
struct RetiredKey {
  std::string_view key;
};

// "a text", "a whole number", ... for messages.
const char* preferenceKindName(const PreferenceValue& value);

template <typename T>
const char* preferenceKindName() {
  return preferenceKindName(PreferenceValue(T{}));
}

// The stored value of a key; none when absent. The store converts no kinds:
// a value of another kind fails the read with PreferenceKindError.
template <typename T>
std::optional<T> readStored(const PreferencesStore& store, const std::string& key) {
  auto value = store.get(key);
  if (!value) return std::nullopt;
  if (auto* typed = std::get_if<T>(&*value)) return std::move(*typed);
  throw PreferenceKindError("Preference \"" + key + "\" holds " + preferenceKindName(*value) + " where " +
                            preferenceKindName<T>() + " belongs");
}

// What a setter makes of its argument before comparing it with the present
// value (clamped, trimmed, ...); most codecs take it as given.
template <typename Codec>
typename Codec::Value normalised(const Codec& codec, typename Codec::Value value) {
  if constexpr (requires { codec.normalised(value); }) {
    return codec.normalised(std::move(value));
  } else {
    return value;
  }
}

void removeRetiredKey(const std::shared_ptr<PreferencesStore>& store, std::string_view key);

template <typename Record, typename Codec>
void loadEntry(const std::shared_ptr<PreferencesStore>& store, std::string_view prefix, Record& values,
               const Setting<Record, Codec>& entry) {
  auto stored = readStored<typename Codec::Stored>(*store, std::string(prefix) + std::string(entry.key));
  values.*entry.field = entry.codec.decode(stored);
}

template <typename Record>
void loadEntry(const std::shared_ptr<PreferencesStore>& store, std::string_view, Record&, const RetiredKey& entry) {
  removeRetiredKey(store, entry.key);
}

// Reads every entry in table order into `values`, each assigned the moment
// it is read, so a value of the wrong kind leaves the ones before it read.
template <typename Record, typename... Entries>
void loadSettings(const std::shared_ptr<PreferencesStore>& store, std::string_view prefix, Record& values,
                  const std::tuple<Entries...>& table) {
  std::apply([&](const auto&... entry) { (loadEntry(store, prefix, values, entry), ...); }, table);
}

// The record as a fresh install holds it: every entry read from an absent key.
template <typename Record, typename... Entries>
Record defaultsOf(const std::tuple<Entries...>& table) {
  Record values{};
  auto one = [&](const auto& entry) {
    if constexpr (!std::is_same_v<std::decay_t<decltype(entry)>, RetiredKey>) {
      values.*entry.field = entry.codec.decode(std::nullopt);
    }
  };
  std::apply([&](const auto&... entry) { (one(entry), ...); }, table);
  return values;
}

// A record in its stored form: the keys to write, in table order, and the
// keys to remove (a codec answers none for a value that is kept as no key).
struct StoredForm {
  std::vector<std::pair<std::string, PreferenceValue>> writes;
  std::vector<std::string> removals;
};

template <typename Record, typename... Entries>
StoredForm storedForm(std::string_view prefix, const Record& values, const std::tuple<Entries...>& table) {
  StoredForm form;
  auto one = [&](const auto& entry) {
    std::string key = std::string(prefix) + std::string(entry.key);
    if (auto value = entry.codec.encode(values.*entry.field)) {
      form.writes.emplace_back(std::move(key), std::move(*value));
    } else {
      form.removals.push_back(std::move(key));
    }
  };
  std::apply([&](const auto&... entry) { (one(entry), ...); }, table);
  return form;
}

// The keys of a table, in its order, after `prefix`.
template <typename... Entries>
std::vector<std::string> settingKeys(std::string_view prefix, const std::tuple<Entries...>& table) {
  std::vector<std::string> keys;
  std::apply([&](const auto&... entry) { (keys.push_back(std::string(prefix) + std::string(entry.key)), ...); }, table);
  return keys;
}

}  // namespace lumarex::settings
