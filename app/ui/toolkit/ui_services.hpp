#pragma once

namespace lumarex::ui {

class DecodedImageCache;

// What the user interface owns itself and hands to its screens beside the
// app's groups: the canvases' memory of decoded pictures. It lives as long
// as the application root.
struct UiServices {
  DecodedImageCache& decodedImages;
};

}  // namespace lumarex::ui
