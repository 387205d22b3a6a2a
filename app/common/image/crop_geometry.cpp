/*
 * Supplies the aspect choices for cropping and names the ratio of a given size.
 */
#include "common/image/crop_geometry.hpp"

#include <charconv>
#include <cstdlib>
#include <numeric>

namespace lumarex {

std::vector<CropPreset> commonCropPresets(const std::string& freeLabel, const std::string& originalLabel,
                                          double originalRatio) {
  return {
      {freeLabel, std::nullopt},
      {originalLabel, originalRatio},
      {"1:1", 1.0},
      {"4:3", 4.0 / 3.0},
      {"3:4", 0.75},
      {"3:2", 1.5},
      {"2:3", 2.0 / 3.0},
      {"16:9", 16.0 / 9.0},
      {"9:16", 0.5625},
      {"9:19.5", 9.0 / 19.5},
      {"9:20", 0.45},
  };
}

std::string describeAspectRatio(int width, int height) {
  if (width < 1 || height < 1) return "\u2014";
  // 1080 x 2340 has the divisor 180 and reads "6:13". Both sides are at least 1 here, so the
  // divisor is never zero.
  const int divisor = std::gcd(std::abs(width), std::abs(height));
  const int w = width / divisor;
  const int h = height / divisor;
  if (w > 40 || h > 40) {
    char buffer[32];
    // to_chars ignores the locale, so the decimal mark is a point everywhere; 1000 x 999 gives
    // "1.00".
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(width) / height, std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
  }
  return std::to_string(w) + ":" + std::to_string(h);
}

}  // namespace lumarex
