/*
 * Writes a double by taking the shortest round-trip digits from std::to_chars and placing the
 * decimal point itself, since the two styles differ in zero, whole numbers and exponents.
 */
#include "core/number_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace lumarex {

std::string numberText(double value, NumberTextStyle style) {
  const bool record = style == NumberTextStyle::record;
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  // Negative zero equals 0, so only signbit can tell it apart.
  if (value == 0) return record && std::signbit(value) ? "-0.0" : (record ? "0.0" : "0");
  std::array<char, 64> buffer;
  // Shortest round-trip digits in scientific form: "-d.ddde±x".
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
  const std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
  const std::size_t e = text.find('e');
  std::string sign;
  std::string_view mantissa = text.substr(0, e);
  if (mantissa.front() == '-') {
    sign = "-";
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (const char c : mantissa) {
    if (c != '.') digits.push_back(c);
  }
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  const int k = static_cast<int>(digits.size());
  // 1500 arrives as "1.5e+03": digits "15", k = 2, n = 4, so two zeros are appended.
  const int n = exponent + 1;  // where the decimal point goes
  const std::string integralEnd = record ? ".0" : "";
  if (k <= n && n <= 21) return sign + digits + std::string(static_cast<std::size_t>(n - k), '0') + integralEnd;
  if (0 < n && n <= 21) return sign + digits.substr(0, n) + "." + digits.substr(n);
  // 0.00015 has n = -3 and gets three zeros after the point; 1e-7 has n = -6 and falls through to
  // the exponent form.
  if (-6 < n && n <= 0) return sign + "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
  // Rebuilt from `n` because to_chars writes at least two exponent digits, "1e-07".
  const std::string power = (n - 1 >= 0 ? (record ? "e" : "e+") : "e-") + std::to_string(std::abs(n - 1));
  if (k == 1) return sign + digits + power;
  return sign + digits.substr(0, 1) + "." + digits.substr(1) + power;
}

}  // namespace lumarex
