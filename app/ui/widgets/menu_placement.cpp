/*
 * Bounds a dropdown menu first, then places it at the size it took. Both steps measure the same
 * room above and below the anchor, less gap and margin.
 */
#include "ui/widgets/menu_placement.hpp"

#include <algorithm>

namespace lumarex::ui {

double MenuPlacement::spaceBelow(double overlayHeight) const {
  return overlayHeight - margins.bottom - anchor.bottom - kGap;
}

double MenuPlacement::spaceAbove() const {
  return anchor.top - kGap - margins.top;
}

MenuConstraints MenuPlacement::constraintsForChild(double overlayWidth, double overlayHeight) const {
  const double width = std::min(menuWidth, std::max(0.0, overlayWidth - margins.left - margins.right));
  const double room = std::max(0.0, std::max(spaceBelow(overlayHeight), spaceAbove()));
  return {width, std::min(heightLimit, room)};
}

MenuPosition MenuPlacement::positionForChild(double overlayWidth, double overlayHeight, double childWidth,
                                             double childHeight) const {
  const double below = spaceBelow(overlayHeight);
  const double above = spaceAbove();
  double y = anchor.bottom + kGap;
  if (childHeight > below) {
    // With 100 below and 300 above, a menu 200 high goes above. One that fits neither side takes
    // the roomier, below on a tie.
    const bool fitsNowhere = childHeight > above && below >= above;
    if (!fitsNowhere) y = anchor.top - kGap - childHeight;
  }
  double x = direction == TextDirection::ltr ? anchor.left : anchor.right - childWidth;
  // Clamping needs a maximum no smaller than the left margin; a menu too wide for the overlay
  // starts at that margin.
  const double maxX = std::max(margins.left, overlayWidth - margins.right - childWidth);
  x = std::clamp(x, margins.left, maxX);
  return {x, y};
}

bool MenuPlacement::shouldRelayout(const MenuPlacement& previous) const {
  return anchor != previous.anchor || menuWidth != previous.menuWidth || margins != previous.margins ||
         direction != previous.direction;
}

}  // namespace lumarex::ui
