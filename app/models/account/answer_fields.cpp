/*
 * Reads typed fields from the service's answers. The readers look a key up through entry, which
 * folds a missing key, a null and a map that is not an object into one null pointer. Optional
 * readers pass that on as absent, while object and the required ones turn it into an error through
 * fail.
 */
#include "models/account/answer_fields.hpp"

#include <limits>

#include "models/record_type_error.hpp"

namespace lumarex::answer_fields {

namespace {

// The pointer leads into `map`, so it holds only while that object lives unchanged.
const Json* entry(const Json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return nullptr;
  return &*it;
}

// Produces texts like: AuthUser value "id" is not an integer. Since it never returns, callers may
// use the value right after their check.
[[noreturn]] void fail(const char* record, const char* key, const char* wanted) {
  throw RecordTypeError(std::string(record) + " value \"" + key + "\" is not " + wanted);
}

}  // namespace

// The reference leads into `map`; do not keep it beyond that object.
const Json& object(const Json& map, const char* record, const char* key) {
  const Json* value = entry(map, key);
  if (value == nullptr || !value->is_object()) fail(record, key, "an object");
  return *value;
}

std::optional<std::string> text(const Json& map, const char* record, const char* key) {
  const Json* value = entry(map, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) fail(record, key, "a text");
  return value->get<std::string>();
}

std::string requiredText(const Json& map, const char* record, const char* key) {
  auto value = text(map, record, key);
  if (!value) fail(record, key, "a text");
  return *std::move(value);
}

std::optional<bool> flag(const Json& map, const char* record, const char* key) {
  const Json* value = entry(map, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_boolean()) fail(record, key, "true or false");
  return value->get<bool>();
}

std::optional<std::int64_t> integer(const Json& map, const char* record, const char* key) {
  const Json* value = entry(map, key);
  if (value == nullptr) return std::nullopt;
  // Unsigned values are tested first, because the signed read further down would turn
  // 18446744073709551615 into -1.
  if (value->is_number_unsigned()) {
    const auto n = value->get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) fail(record, key, "an integer");
    return static_cast<std::int64_t>(n);
  }
  // A number with a fraction part is refused even when whole, such as 5.0.
  if (!value->is_number_integer()) fail(record, key, "an integer");
  return value->get<std::int64_t>();
}

std::int64_t requiredInteger(const Json& map, const char* record, const char* key) {
  auto value = integer(map, record, key);
  if (!value) fail(record, key, "an integer");
  return *value;
}

}  // namespace lumarex::answer_fields
