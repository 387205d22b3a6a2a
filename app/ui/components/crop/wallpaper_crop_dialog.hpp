#pragma once

#include <optional>
#include <string>

#include "core/task.hpp"
#include "screen_logic/crop/wallpaper_viewport.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex::ui {

// Lets the user frame a picture for the desktop: a frame of the screen's
// shape over the picture, panned by dragging and zoomed by pinching, the
// wheel or the slider. Answers the framed part in whole picture pixels.
class WallpaperCropDialog {
 public:
  static Task<std::optional<WallpaperCropChoice>> show(NavigatorKey key, CropBounds bounds, std::string bytes,
                                                       int screenHeight, int screenWidth);
};

}  // namespace lumarex::ui
