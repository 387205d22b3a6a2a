#pragma once

#include "services/window_chrome/window_chrome_state.hpp"

namespace lumarex {

// The room the caption buttons take at the ends of the title area, and the
// title area's height. Without a custom frame nothing applies.
struct WindowChromeInsetData {
  bool enabled = false;
  double left = 0;
  double right = 0;
  double top = 0;

  static WindowChromeInsetData none() { return {}; }
  static WindowChromeInsetData fromState(const WindowChromeState& state);
  WindowChromeInsetData copyWith(double newLeft, double newRight) const { return {enabled, newLeft, newRight, top}; }

  bool operator==(const WindowChromeInsetData&) const = default;
};

// Caption-button geometry.
namespace CaptionMetrics {
inline constexpr double buttonSize = 24;
inline constexpr double buttonGap = 8;
inline constexpr double rowPadding = 10;
inline constexpr double titleHeight = 60;
inline constexpr double glyphBox = 8;
inline constexpr double glyphStroke = 1.4;
}  // namespace CaptionMetrics

}  // namespace lumarex
