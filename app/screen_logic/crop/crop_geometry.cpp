/*
 * Lists the crop choices in display order, each ratio being width over height, so 9:16 is 9 / 16 =
 * 0.5625, while the free choice carries no ratio.
 */
#include "screen_logic/crop/crop_geometry.hpp"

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

}  // namespace lumarex
