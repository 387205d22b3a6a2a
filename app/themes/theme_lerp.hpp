#pragma once

#include "themes/theme_data.hpp"

namespace lumarex {

// The theme a fraction `t` (0..1) of the way from `a` to `b`, for animating a
// theme switch: colours and sizes are interpolated, flags and choices switch
// at t = 0.5, and each extension follows its own lerp (an extension only one
// side has is kept from that side).
ThemeData lerpTheme(const ThemeData& a, const ThemeData& b, double t);

}  // namespace lumarex
