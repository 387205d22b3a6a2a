#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// Readers of the values of stored record maps, shared by the records of the
// library. A missing key and a null read as absent; a value of another kind
// than the key holds throws RecordTypeError naming the key.
namespace lumarex::record_values {

const nlohmann::json* entry(const nlohmann::json& map, const char* key);

[[noreturn]] void wrongKind(const char* record, const char* key, const char* wanted);

std::optional<std::string> text(const nlohmann::json& map, const char* record, const char* key);
std::optional<bool> flag(const nlohmann::json& map, const char* record, const char* key);
// Any number, truncated towards zero and clamped to 64 bits; none for a
// value that is not a number. Never throws.
std::optional<std::int64_t> truncatedNumber(const nlohmann::json& value);
// Any number, truncated towards zero and clamped to 64 bits.
std::optional<std::int64_t> wholeNumber(const nlohmann::json& map, const char* record, const char* key);
std::optional<double> realNumber(const nlohmann::json& map, const char* record, const char* key);

}  // namespace lumarex::record_values
