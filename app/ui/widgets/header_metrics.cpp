/*
 * Derives the title's text style from the theme's titleMedium, with the same result for any
 * collapse value.
 */
#include "ui/widgets/header_metrics.hpp"

namespace lumarex::ui::HeaderMetrics {

TextStyle titleStyle(const ThemeData& theme, double /*collapse*/, std::optional<Color> color) {
  TextStyle style = theme.textTheme.titleMedium.withWeight(600);
  style.size = 15;
  if (color) style.color = *color;
  return style;
}

}  // namespace lumarex::ui::HeaderMetrics
