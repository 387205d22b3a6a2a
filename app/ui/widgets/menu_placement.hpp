#pragma once

namespace lumarex::ui {

enum class TextDirection { ltr, rtl };

struct MenuRect {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const MenuRect&) const = default;
};

struct MenuMargins {
  double left = 8, top = 8, right = 8, bottom = 8;
  bool operator==(const MenuMargins&) const = default;
};

struct MenuConstraints {
  double width = 0;      // fixed
  double maxHeight = 0;  // the menu may be anything from 0 to this
};

struct MenuPosition {
  double x = 0, y = 0;
};

// Where a dropdown's menu goes in an overlay of `width` × `height`: below the
// field when it fits there, else above it, keeping inside the margins.
struct MenuPlacement {
  static constexpr double kGap = 4;
  static constexpr double kDefaultHeightLimit = 420;

  MenuRect anchor;
  double menuWidth = 0;
  MenuMargins margins;
  double heightLimit = kDefaultHeightLimit;
  TextDirection direction = TextDirection::ltr;

  double spaceBelow(double overlayHeight) const;
  double spaceAbove() const;
  MenuConstraints constraintsForChild(double overlayWidth, double overlayHeight) const;
  MenuPosition positionForChild(double overlayWidth, double overlayHeight, double childWidth, double childHeight) const;
  bool shouldRelayout(const MenuPlacement& previous) const;
};

}  // namespace lumarex::ui
