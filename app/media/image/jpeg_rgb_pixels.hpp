#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace lumarex {

// A JPEG's pixels at full size as packed RGB, three bytes a pixel.
struct RgbPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  bool operator==(const RgbPixels&) const = default;
};

// Decodes with libjpeg's accurate integer transform (JDCT_ISLOW) and its
// smooth chroma upsampling, straight to RGB (a grey JPEG comes out with
// three equal channels): the settings every common decoder uses by default,
// so two programs hashing one file see the same pixels. Never libjpeg's
// own grey output: its rounding differs from RGB weighted by hand and flips
// comparisons of near-equal neighbours. None for bytes that are not a
// complete JPEG (anything libjpeg warns about, such as a file cut short),
// CMYK pixels or a size over the pixel limit. Never throws.
std::optional<RgbPixels> decodeJpegRgb(std::string_view bytes);

}  // namespace lumarex
