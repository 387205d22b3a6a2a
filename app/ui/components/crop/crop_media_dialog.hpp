#pragma once

#include <optional>
#include <string>

#include "core/task.hpp"
#include "screen_logic/crop/crop_rect.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex::ui {

// The part of a picture to keep, in whole picture pixels, and where to put it.
struct CropMediaChoice {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool intoNewImage = false;
  bool operator==(const CropMediaChoice&) const = default;
};

// Asks which part of a picture to keep: the picture with the crop overlay,
// aspect presets, the resulting size and whether the result goes into a new
// image (forced, with a hint, when `mustCopyFormat` is set).
class CropMediaDialog {
 public:
  static Task<std::optional<CropMediaChoice>> show(NavigatorKey key, CropBounds bounds, std::string bytes,
                                                   std::optional<std::string> mustCopyFormat);
};

}  // namespace lumarex::ui
