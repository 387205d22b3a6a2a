#pragma once

#include <optional>
#include <string>

#include "core/task.hpp"
#include "media/image/media_pixel_size.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex::ui {

struct ResizeMediaChoice {
  int width = 0;
  int height = 0;
  bool intoNewImage = false;
  bool operator==(const ResizeMediaChoice&) const = default;
};

// Asks for a picture's new size in pixels, by default keeping its
// proportions, and whether the result goes into a new file.
class ResizeMediaDialog {
 public:
  static Task<std::optional<ResizeMediaChoice>> show(NavigatorKey key, std::optional<std::string> mustCopyFormat,
                                                     MediaPixelSize size);
};

}  // namespace lumarex::ui
