#pragma once

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "models/sync/sync_records.hpp"

// Small readers shared by the sync records' stored forms.
namespace lumarex::syncjson {

// The value under `key`, or null when the map lacks it (or is no map).
inline const SyncJson* find(const SyncJson& map, std::string_view key) {
  if (!map.is_object()) return nullptr;
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &*it;
}

inline bool isInteger(const SyncJson& value) {
  if (value.is_number_unsigned())
    return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return value.is_number_integer();
}

inline std::optional<std::string> text(const SyncJson& map, std::string_view key) {
  const SyncJson* value = find(map, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

inline std::optional<std::int64_t> integer(const SyncJson& map, std::string_view key) {
  const SyncJson* value = find(map, key);
  if (value == nullptr || !isInteger(*value)) return std::nullopt;
  return value->get<std::int64_t>();
}

// An int field: integers outside int's range count as not readable.
inline std::optional<int> smallInteger(const SyncJson& map, std::string_view key) {
  const auto value = integer(map, key);
  if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
    return std::nullopt;
  return static_cast<int>(*value);
}

// True only for a stored true.
inline bool isTrue(const SyncJson& map, std::string_view key) {
  const SyncJson* value = find(map, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

inline std::optional<SyncTime> time(const SyncJson& map, std::string_view key) {
  const auto stored = text(map, key);
  if (!stored) return std::nullopt;
  return parseSyncTime(*stored);
}

inline SyncJson timeOrNull(const std::optional<SyncTime>& time) {
  return time ? SyncJson(formatSyncTime(*time)) : SyncJson(nullptr);
}

}  // namespace lumarex::syncjson
