#pragma once

#include <vector>

#include "themes/color.hpp"
#include "themes/theme_extensions.hpp"

namespace lumarex::utility {

// The theme colours the utility header is tinted from.
struct UtilityHeaderPalette {
  Color surface;
  Color primary;
  Color secondary;
  bool dark = false;
};

// The three gradient colours of the utility header. Over a picture or over
// content that runs under the bar: a fade from a base colour (black over a
// picture or in a dark theme, else the surface) at 38 %, 18 % and 0 %.
// Otherwise tinted glass: the surface (opaque when the theme's chrome asks
// for solid headers, else 54 % dark / 74 % light), overlaid by the primary
// colour at 28 % / 10 %, by the primary at 20 % / 7 % and by the secondary
// at 10 % / 4 %, each scaled by the chrome's tint strength.
std::vector<Color> utilityHeaderFill(const UtilityHeaderPalette& palette, const ChromeSurface& chrome, bool overImage,
                                     bool overContent);

}  // namespace lumarex::utility
