#pragma once

#include <optional>
#include <string>

#include "core/task.hpp"
#include "media/image/media_transform.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex::ui {

struct RotateFlipChoice {
  MediaTransform transform = MediaTransform::rotateRight;
  bool intoNewImage = false;
  bool operator==(const RotateFlipChoice&) const = default;
};

// Asks for a quarter turn, a half turn or a mirror; a click on a row answers
// at once.
class RotateFlipDialog {
 public:
  static Task<std::optional<RotateFlipChoice>> show(NavigatorKey key, std::optional<std::string> mustCopyFormat);
};

}  // namespace lumarex::ui
