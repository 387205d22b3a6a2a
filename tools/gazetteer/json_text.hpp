#pragma once

#include <string>
#include <string_view>

// Compact JSON text as a script engine's JSON.stringify writes numbers.
namespace lumarex::places {

// A finite number as ECMAScript's Number::toString writes it: the shortest
// digits that read back the same, "48", "0.5", "-33.8688", "1e+21",
// "1e-7"; negative zero as "0".
std::string numberText(double value);

// A quoted JSON string: '"' and '\' escaped, every byte below 0x20 and from
// 0x7F up as \u00xx in lower case when `bytesAsCharacters` (each byte one
// character of U+0000..U+00FF), else only the controls so, and the
// other bytes (UTF-8) as they are.
std::string stringText(std::string_view text, bool bytesAsCharacters = false);

}  // namespace lumarex::places
