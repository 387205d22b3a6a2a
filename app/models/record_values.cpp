/*
 * Reads single values out of stored record maps. Each reader by key first asks entry, which folds
 * a missing key and a null into one null pointer, then checks the kind and hands a mismatch to
 * wrongKind, which throws. Integers pass through truncatedNumber, which settles range and
 * fractions without throwing.
 */
#include "models/record_values.hpp"

#include <cmath>
#include <limits>

#include "models/record_type_error.hpp"

namespace lumarex::record_values {

namespace {

// NaN must go first, as it fails both limit tests and would reach the cast. The limit lies a
// little below 2^63, about 9.223e18, so the cast stays in range; 9.21e18 already gives the
// maximum, and -2.7 gives -2.
std::int64_t clampToInt(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLimit = 9.2e18;
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(value));
}

}  // namespace

// The pointer leads into map and holds only while map is alive and unchanged.
const nlohmann::json* entry(const nlohmann::json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return nullptr;
  return &*it;
}

void wrongKind(const char* record, const char* key, const char* wanted) {
  throw RecordTypeError(std::string(record) + " value \"" + key + "\" is not " + wanted);
}

std::optional<std::string> text(const nlohmann::json& map, const char* record, const char* key) {
  const nlohmann::json* value = entry(map, key);
  if (!value) return std::nullopt;
  if (!value->is_string()) wrongKind(record, key, "a text");
  return value->get<std::string>();
}

std::optional<bool> flag(const nlohmann::json& map, const char* record, const char* key) {
  const nlohmann::json* value = entry(map, key);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) wrongKind(record, key, "true or false");
  return value->get<bool>();
}

std::optional<std::int64_t> truncatedNumber(const nlohmann::json& value) {
  // Unsigned must be tested first: is_number_integer is true for it too, and reading 2^63 as
  // signed would turn it negative instead of giving the maximum.
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    return n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(n);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) return clampToInt(value.get<double>());
  return std::nullopt;
}

std::optional<std::int64_t> wholeNumber(const nlohmann::json& map, const char* record, const char* key) {
  const nlohmann::json* value = entry(map, key);
  if (!value) return std::nullopt;
  if (auto n = truncatedNumber(*value)) return n;
  wrongKind(record, key, "a number");
}

std::optional<double> realNumber(const nlohmann::json& map, const char* record, const char* key) {
  const nlohmann::json* value = entry(map, key);
  if (!value) return std::nullopt;
  if (!value->is_number()) wrongKind(record, key, "a number");
  return value->get<double>();
}

}  // namespace lumarex::record_values
