#pragma once

#include <optional>

namespace lumarex::home {

// The window width classes of the home screen.
enum class DeviceClass { mobile, tablet, desktop };

inline constexpr double kTabletMinWidth = 900;
inline constexpr double kDesktopMinWidth = 1280;
inline constexpr double kTopBarHeight = 60;
inline constexpr double kMinSidebarWidth = 200;
inline constexpr double kMaxSidebarWidth = 600;
inline constexpr double kContentReserve = 300;
inline constexpr double kHandleWidth = 1;
inline constexpr double kTabletSidebarWidth = 232;
inline constexpr int kSidebarAnimationMs = 220;
inline constexpr int kHandleColourAnimationMs = 140;

DeviceClass deviceClassForWidth(double width);
// The wide layout (sidebar beside the content) from the tablet width on.
bool usesWideLayout(double width);
double horizontalPadding(bool wideLayout);

// The sidebar width inputs of the wide layout: the width to show and
// whether a drag may change it.
struct SidebarWidthRule {
  double sidebarWidth = kTabletSidebarWidth;
  bool resizable = false;

  // `width` held to 200..(maxWidth - 301, at most 600, at least 200); the
  // fixed width when the sidebar is not resizable. `maxWidth` is the width
  // the layout has inside the view padding.
  double clampSidebarWidth(double width, double maxWidth) const;
  // The live drag width when a drag runs, else the given width, clamped.
  double resolvedSidebarWidth(std::optional<double> dragWidth, double maxWidth) const;

  bool operator==(const SidebarWidthRule&) const = default;
};

// Tablet widths get the fixed width and never touch the stored one; the
// desktop gets `storedWidth` (already clamped by the settings store) and a
// handle.
SidebarWidthRule sidebarWidthRule(DeviceClass device, double storedWidth);

}  // namespace lumarex::home
