#pragma once

#include "ui/toolkit/video_drawing.hpp"

namespace lumarex::ui {

class DecodedImageCache;

// What the user interface owns itself and hands to its screens beside the
// app's groups: the canvases' memory of decoded pictures. It lives as long
// as the application root. The video pages' drawing is chosen once for the
// display the app opened on.
struct UiServices {
  DecodedImageCache& decodedImages;
  VideoDrawing videoDrawing = VideoDrawing::softwareOnly;
};

}  // namespace lumarex::ui
