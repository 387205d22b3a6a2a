#pragma once

#include <optional>
#include <string>
#include <vector>

// The crop dialog's aspect choices and the text that names a crop's ratio.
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

// "4:3" for 4032 x 3024; two decimals when a reduced side is above 40
// ("1.78" for 1920 x 1079); "—" when a side is below 1.
std::string describeAspectRatio(int width, int height);

}  // namespace lumarex
