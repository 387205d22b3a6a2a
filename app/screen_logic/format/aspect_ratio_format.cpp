/*
 * Writes two picture sides as ratio text, either reduced by their common divisor or as a quotient
 * with fixed decimals. Both two-sided forms turn away sides below 1 first, so no division meets a
 * zero.
 */
#include "screen_logic/format/aspect_ratio_format.hpp"

#include <charconv>
#include <cstdlib>
#include <numeric>

namespace lumarex {
namespace {

constexpr const char* kNoRatio = "\u2014";

std::string fixed(double value, int decimals) {
  char buffer[64];
  // std::to_chars ignores the locale, so the separator is a point, and it writes no terminator,
  // hence the string built up to result.ptr.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::int64_t greatestCommonDivisor(std::int64_t a, std::int64_t b) {
  return std::gcd(a, b);
}

std::string describeAspectRatio(std::int64_t width, std::int64_t height) {
  if (width < 1 || height < 1) return kNoRatio;
  const std::int64_t divisor = greatestCommonDivisor(width, height);
  const std::int64_t w = width / divisor;
  const std::int64_t h = height / divisor;
  // 1366 x 768 reduces only to 683:384, so it reads "1.78".
  if (w > 40 || h > 40) return fixed(static_cast<double>(width) / static_cast<double>(height), 2);
  return std::to_string(w) + ":" + std::to_string(h);
}

std::string formatAspectRatio(std::int64_t width, std::int64_t height) {
  if (width < 1 || height < 1) return kNoRatio;
  const std::int64_t divisor = greatestCommonDivisor(width, height);
  return std::to_string(width / divisor) + ":" + std::to_string(height / divisor) + " (" +
         formatRatioValue(static_cast<double>(width) / static_cast<double>(height)) + ")";
}

std::string formatRatioValue(double ratio) {
  return fixed(ratio, 3);
}

}  // namespace lumarex
