#pragma once

#include "themes/color.hpp"

namespace lumarex {

struct ThemeData;

// Sidebar colours and the theme's request for a translucent window.
struct ChromeColors {
  Color sidebar;
  Color sidebarSelection;
  bool windowTranslucency = false;

  // The theme's value; without one: the scheme's surface, primary at 16 %,
  // no translucency.
  static ChromeColors of(const ThemeData& theme);
  // `other` null stands for a value of another extension type: this one is
  // kept. The flag switches to the other's at t = 0.5.
  ChromeColors lerp(const ChromeColors* other, double t) const;

  bool operator==(const ChromeColors&) const = default;
};

// How header bars are tinted and edged.
struct ChromeSurface {
  double tint = 1.0;
  bool opaque = false;

  static ChromeSurface of(const ThemeData& theme);
  // A header bar's bottom edge: the divider colour for an untinted,
  // translucent surface; otherwise the primary colour at `opacity`.
  static Color edge(const ThemeData& theme, double opacity);
  ChromeSurface lerp(const ChromeSurface* other, double t) const;

  bool operator==(const ChromeSurface&) const = default;
};

// Marks the compact desktop form; carries nothing.
struct DesktopDensity {
  static bool isCompact(const ThemeData& theme);
  DesktopDensity lerp(const DesktopDensity* other, double t) const;

  bool operator==(const DesktopDensity&) const = default;
};

// Whether the window is drawn translucent.
namespace WindowTranslucency {

bool requestedBy(const ThemeData& theme);
// True only for a custom frame that can be translucent and a theme that asks.
bool active(const ThemeData& theme, bool customFrame, bool translucencyAvailable);
// For any frame-state record with `customFrame` and `translucencyAvailable`.
template <typename FrameState>
bool active(const ThemeData& theme, const FrameState& state) {
  return active(theme, state.customFrame, state.translucencyAvailable);
}
// The sidebar's opacity while translucency is active.
double sidebarOpacity(const ThemeData& theme);

}  // namespace WindowTranslucency

// a + (b - a) * t.
double lerpDouble(double a, double b, double t);

}  // namespace lumarex
