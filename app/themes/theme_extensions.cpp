/*
 * Reads the app's optional theme extensions with fallbacks, and blends them between two themes.
 * Looking up chrome colours or a chrome surface gives a usable value even when the theme lacks the
 * extension, and blending these two mixes colours and numbers gradually but switches flags at the
 * halfway point.
 */
#include "themes/theme_extensions.hpp"

#include "themes/theme_data.hpp"

namespace lumarex {

// t is not clamped: from 10 to 20, 0.25 gives 12.5 and 1.5 gives 25.
double lerpDouble(double a, double b, double t) {
  return a + (b - a) * t;
}

ChromeColors ChromeColors::of(const ThemeData& theme) {
  if (theme.chromeColors) return *theme.chromeColors;
  return ChromeColors{theme.colorScheme.surface, theme.colorScheme.primary.withOpacity(0.16), false};
}

ChromeColors ChromeColors::lerp(const ChromeColors* other, double t) const {
  if (other == nullptr) return *this;
  return ChromeColors{lerpColor(sidebar, other->sidebar, t), lerpColor(sidebarSelection, other->sidebarSelection, t),
                      t < 0.5 ? windowTranslucency : other->windowTranslucency};
}

ChromeSurface ChromeSurface::of(const ThemeData& theme) {
  return theme.chromeSurface ? *theme.chromeSurface : ChromeSurface{};
}

Color ChromeSurface::edge(const ThemeData& theme, double opacity) {
  const ChromeSurface surface = of(theme);
  // Only an exact zero counts as untinted. A theme without the extension has tint 1, so it takes
  // the primary edge.
  if (surface.tint == 0.0 && !surface.opaque) return theme.dividerColor;
  return theme.colorScheme.primary.withOpacity(opacity);
}

ChromeSurface ChromeSurface::lerp(const ChromeSurface* other, double t) const {
  if (other == nullptr) return *this;
  return ChromeSurface{lerpDouble(tint, other->tint, t), t < 0.5 ? opaque : other->opaque};
}

bool DesktopDensity::isCompact(const ThemeData& theme) {
  return theme.desktopDensity.has_value();
}

// There is nothing to mix, so both arguments are ignored.
DesktopDensity DesktopDensity::lerp(const DesktopDensity*, double) const {
  return *this;
}

namespace WindowTranslucency {

// A missing extension counts as no request.
bool requestedBy(const ThemeData& theme) {
  return theme.chromeColors.has_value() && theme.chromeColors->windowTranslucency;
}

bool active(const ThemeData& theme, bool customFrame, bool translucencyAvailable) {
  return customFrame && translucencyAvailable && requestedBy(theme);
}

// Goes by the scheme's brightness, not the theme's own field.
double sidebarOpacity(const ThemeData& theme) {
  return theme.colorScheme.brightness == Brightness::dark ? 0.6 : 0.7;
}

}  // namespace WindowTranslucency

}  // namespace lumarex
