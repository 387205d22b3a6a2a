/*
 * Scales a byte count down by 1,024 until it is small enough or the units run out, then rounds and
 * prints it. Both public forms share this path and differ in one flag.
 */
#include "screen_logic/format/byte_size_format.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace lumarex {
namespace {

std::string formatSize(std::int64_t bytes, bool keepWholeDecimal) {
  if (bytes < 1) return "0 B";
  static constexpr std::array<const char*, 5> kUnits{"B", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // The second test stops at the last unit, so 2,048 TB stays in TB.
  while (value >= 1024 && unit + 1 < kUnits.size()) {
    value /= 1024;
    ++unit;
  }
  const bool oneDecimal = value < 10 && unit > 0;
  // std::round rounds halves away from zero, as the display wants.
  const double rounded = oneDecimal ? std::round(value * 10) / 10 : std::round(value);
  // 2,048 bytes round to a whole 2, shown as "2 KB" or, with keepWholeDecimal, "2.0 KB".
  const bool showDecimal = oneDecimal && (keepWholeDecimal || rounded != std::floor(rounded));
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, showDecimal ? 1 : 0);
  return std::string(buffer, result.ptr) + " " + kUnits[unit];
}

}  // namespace

std::string formatByteSize(std::int64_t bytes) {
  return formatSize(bytes, false);
}

std::string formatBytes(std::int64_t bytes) {
  return formatSize(bytes, true);
}

}  // namespace lumarex
