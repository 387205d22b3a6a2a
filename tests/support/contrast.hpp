#pragma once

#include <algorithm>
#include <cmath>

#include "themes/color.hpp"

// The contrast of a colour against the one it is drawn on, as the web's
// accessibility guidelines (2.1) measure it: from 1 (none) to 21.
namespace lumarex::testing {

inline double relativeLuminance(Color color) {
  auto linear = [](int channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(color.red()) + 0.7152 * linear(color.green()) + 0.0722 * linear(color.blue());
}

// `foreground` (which may be see-through) over the opaque `background`.
inline double contrastRatio(Color foreground, Color background) {
  const double a = relativeLuminance(alphaBlend(foreground, background));
  const double b = relativeLuminance(background);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// What the guidelines ask: text 4.5:1; icons, other parts of controls and
// large text 3:1.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kIconContrast = 3.0;

}  // namespace lumarex::testing
