/*
 * Prints a double as CSS text through std::to_chars, which ignores the locale.
 */
#include "themes/css_number.hpp"

#include <charconv>
#include <cmath>

namespace lumarex {

std::string cssNumber(double value) {
  if (!std::isfinite(value)) return "0";
  // Rounded to four decimals first so that -0.00001 does not print as "-0".
  double rounded = std::round(value * 10000.0) / 10000.0;
  // Negative zero equals 0.0, so this assignment drops its sign.
  if (rounded == 0.0) rounded = 0.0;
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, 4);
  // Values too long for the buffer, such as 1e70, end here.
  if (error != std::errc()) return "0";
  std::string text(buffer, end);
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    // "28.0000" has become "28." by now.
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return text;
}

}  // namespace lumarex
