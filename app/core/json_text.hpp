#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace lumarex {

// The compact JSON text of a value as our stored records keep it: keys in
// the value's order, integers in decimal, reals in their record form
// (`numberText` with `NumberTextStyle::record`: "52.0", "1e-7"), a real
// without digits (not a number, infinite) as null, texts escaped as
// nlohmann's writer does (invalid UTF-8 replaced).
std::string recordJsonText(const nlohmann::ordered_json& value);

// `text` as a JSON string the way `recordJsonText` writes texts, appended
// to `out`: for writers that build a record's text without a tree.
void appendRecordJsonString(std::string& out, std::string_view text);

}  // namespace lumarex
