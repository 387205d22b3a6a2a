/*
 * Derives the home screen's layout from its width: the device class, the padding, and a sidebar
 * width that is either fixed or resizable within limits.
 */
#include "screen_logic/home/home_layout_rules.hpp"

#include <algorithm>

namespace lumarex::home {

DeviceClass deviceClassForWidth(double width) {
  if (width >= kDesktopMinWidth) return DeviceClass::desktop;
  if (width >= kTabletMinWidth) return DeviceClass::tablet;
  return DeviceClass::mobile;
}

bool usesWideLayout(double width) {
  return width >= kTabletMinWidth;
}

double horizontalPadding(bool wideLayout) {
  return wideLayout ? 24 : 16;
}

double SidebarWidthRule::clampSidebarWidth(double width, double maxWidth) const {
  if (!resizable) return sidebarWidth;
  // Clamping the upper limit keeps it at or above the minimum even in a narrow window, so the next
  // clamp has valid bounds.
  const double upper = std::clamp(maxWidth - kContentReserve - kHandleWidth, kMinSidebarWidth, kMaxSidebarWidth);
  return std::clamp(width, kMinSidebarWidth, upper);
}

double SidebarWidthRule::resolvedSidebarWidth(std::optional<double> dragWidth, double maxWidth) const {
  // Without a drag the rule's own width is clamped too, so a stored width shrinks to fit a smaller
  // window.
  return clampSidebarWidth(dragWidth.value_or(sidebarWidth), maxWidth);
}

SidebarWidthRule sidebarWidthRule(DeviceClass device, double storedWidth) {
  if (device == DeviceClass::desktop) return {.sidebarWidth = storedWidth, .resizable = true};
  return {.sidebarWidth = kTabletSidebarWidth, .resizable = false};
}

}  // namespace lumarex::home
