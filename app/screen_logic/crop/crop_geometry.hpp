#pragma once

#include <optional>
#include <string>
#include <vector>

#include "screen_logic/format/aspect_ratio_format.hpp"

// The crop dialog's aspect choices; the text that names a crop's ratio is
// in the display formats.
namespace lumarex {

struct CropPreset {
  std::string label;
  // Width divided by height; none for free cropping.
  std::optional<double> ratio;
  bool operator==(const CropPreset&) const = default;
};

// Free, original, then 1:1, 4:3, 3:4, 3:2, 2:3, 16:9, 9:16, 9:19.5, 9:20.
std::vector<CropPreset> commonCropPresets(const std::string& freeLabel, const std::string& originalLabel,
                                          double originalRatio);

}  // namespace lumarex
