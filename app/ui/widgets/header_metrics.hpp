#pragma once

#include <optional>

#include "themes/theme_data.hpp"

namespace lumarex::ui {

// The sizes and title style of header bars on the desktop: they keep their
// full height however far the content below them scrolls.
namespace HeaderMetrics {

constexpr double expandedHeight() {
  return 60;
}
constexpr double barHeight(double /*collapse*/) {
  return expandedHeight();
}
constexpr double collapse() {
  return 0.0;
}
constexpr double leadingGap() {
  return 6;
}
// titleMedium at weight 600 and size 15, in `color` (the style's own when none).
TextStyle titleStyle(const ThemeData& theme, double collapse, std::optional<Color> color = std::nullopt);

}  // namespace HeaderMetrics

}  // namespace lumarex::ui
