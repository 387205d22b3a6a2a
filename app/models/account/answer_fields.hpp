#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// Readers of the service's answer objects for the account records. Keys keep
// the order the service sent them in (`ordered_json`). A missing key and a
// null read as absent; a value of another kind, or a missing required one,
// throws RecordTypeError naming the record and the key.
namespace lumarex::answer_fields {

using Json = nlohmann::ordered_json;

// The object under `key`; RecordTypeError when it is missing or not an object.
const Json& object(const Json& map, const char* record, const char* key);

std::optional<std::string> text(const Json& map, const char* record, const char* key);
std::string requiredText(const Json& map, const char* record, const char* key);
std::optional<bool> flag(const Json& map, const char* record, const char* key);
std::optional<std::int64_t> integer(const Json& map, const char* record, const char* key);
std::int64_t requiredInteger(const Json& map, const char* record, const char* key);

}  // namespace lumarex::answer_fields
