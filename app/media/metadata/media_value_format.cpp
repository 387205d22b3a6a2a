/*
 * Turns numbers into short display texts. The formatters refuse absent and non-positive input,
 * then choose a unit or precision, and all but `formatDimensions` leave the digits to
 * `fixedDecimals`.
 */
#include "media/metadata/media_value_format.hpp"

#include <charconv>
#include <cmath>

namespace lumarex::metadata {

// Rounding before the conversion settles the ties: 7.125 with 2 decimals becomes 712.5, then 713,
// then "7.13".
std::string fixedDecimals(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  const double rounded = std::round(value * scale) / scale;
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, decimals);
  return std::string(buffer, result.ptr);
}

std::optional<std::string> formatBitrate(std::optional<double> bits) {
  // The negated comparison refuses a not-a-number value too.
  if (!bits || !(*bits > 0)) return std::nullopt;
  // The unit is chosen before rounding, so 999,950 becomes "1000 kbps", not "1.0 Mbps".
  if (*bits >= 1'000'000) return fixedDecimals(*bits / 1'000'000, 1) + " Mbps";
  if (*bits >= 1'000) return fixedDecimals(*bits / 1'000, 0) + " kbps";
  return fixedDecimals(*bits, 0) + " bps";
}

std::optional<std::string> formatFrameRate(std::optional<double> fps) {
  if (!fps || !(*fps > 0)) return std::nullopt;
  // From 10 up no decimals are shown, so 29.97 becomes "30 fps".
  return fixedDecimals(*fps, *fps >= 10 ? 0 : 2) + " fps";
}

std::optional<std::string> formatAspect(std::optional<double> ratio) {
  if (!ratio || !(*ratio > 0)) return std::nullopt;
  return fixedDecimals(*ratio, 3);
}

std::optional<std::string> formatDimensions(std::optional<long long> width, std::optional<long long> height) {
  if (!width || !height || *width <= 0 || *height <= 0) return std::nullopt;
  return std::to_string(*width) + " x " + std::to_string(*height);
}

}  // namespace lumarex::metadata
