/*
 * Moves, resizes and rounds crop rectangles while holding them to the picture. The operations work
 * in fractional picture pixels, so small drag steps are not lost to rounding, and toPixels rounds
 * once at the end. resizedFrom works from the fixed corner outwards and finishes with clampedTo.
 */
#include "screen_logic/crop/crop_rect.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lumarex {
namespace {

// When high lies below low, low wins, a case std::clamp does not allow: a rectangle 5 wider than
// the picture has the range 0 to -5 and lands at 0.
double clampTo(double value, double low, double high) {
  return std::min(std::max(value, low), std::max(low, high));
}

bool movesLeft(CropHandle handle) {
  return handle == CropHandle::topLeft || handle == CropHandle::bottomLeft;
}

bool movesTop(CropHandle handle) {
  return handle == CropHandle::topLeft || handle == CropHandle::topRight;
}

}  // namespace

CropRect CropRect::wholeOf(CropBounds bounds) {
  return {0, 0, double(bounds.width), double(bounds.height)};
}

CropRect CropRect::largestOf(CropBounds bounds, double ratio) {
  // Written as a negation so that NaN also takes this branch.
  if (!(ratio > 0)) return wholeOf(bounds);
  const double w = bounds.width;
  const double h = bounds.height;
  double width = w;
  double height = w / ratio;
  // For 400x300 and ratio 1, the full width would need height 400, so the result is 300x300 at
  // left 50.
  if (height > h) {
    height = h;
    width = ratio * h;
  }
  return {(w - width) / 2, (h - height) / 2, width, height};
}

CropRect CropRect::movedBy(CropBounds bounds, double dx, double dy) const {
  return {clampTo(left + dx, 0, bounds.width - width), clampTo(top + dy, 0, bounds.height - height), width, height};
}

CropRect CropRect::clampedTo(CropBounds bounds) const {
  // The size is cut first, so that the position range below has room for it.
  const double w = std::min(width, double(bounds.width));
  const double h = std::min(height, double(bounds.height));
  return {clampTo(left, 0, bounds.width - w), clampTo(top, 0, bounds.height - h), w, h};
}

CropRect CropRect::resizedFrom(CropHandle handle, CropBounds bounds, std::optional<double> ratio, double dx,
                               double dy) const {
  const double w = bounds.width;
  const double h = bounds.height;
  const bool leftMoves = movesLeft(handle);
  const bool topMoves = movesTop(handle);
  // The anchor is the corner opposite the handle and stays put; the size is measured from it.
  const double anchorX = leftMoves ? left + width : left;
  const double anchorY = topMoves ? top + height : top;
  const double movingX = std::clamp((leftMoves ? left : left + width) + dx, 0.0, std::max(0.0, w));
  const double movingY = std::clamp((topMoves ? top : top + height) + dy, 0.0, std::max(0.0, h));
  double newWidth = std::abs(movingX - anchorX);
  double newHeight = std::abs(movingY - anchorY);

  const bool locked = ratio && *ratio > 0;
  if (locked) {
    const double r = *ratio;
    // The side that asks for the larger rectangle leads: 100x80 at ratio 2 becomes 160x80, not
    // 100x50.
    if (newHeight >= newWidth / r) {
      newWidth = newHeight * r;
    } else {
      newHeight = newWidth / r;
    }
    // Room is the distance from the anchor to the picture's edge on the handle's side. Both limits
    // only shrink the rectangle, so the second cannot undo the first.
    const double roomX = leftMoves ? anchorX : w - anchorX;
    const double roomY = topMoves ? anchorY : h - anchorY;
    if (newWidth > roomX) {
      newWidth = roomX;
      newHeight = roomX / r;
    }
    if (newHeight > roomY) {
      newHeight = roomY;
      newWidth = r * roomY;
    }
  }

  const double minWidth = std::min(kMinCropSide, w);
  const double minHeight = std::min(kMinCropSide, h);
  // With a locked ratio both sides grow together: 30x15 at ratio 2 becomes 48x24.
  if (locked) {
    const double r = *ratio;
    if (newWidth < minWidth) {
      newWidth = minWidth;
      newHeight = minWidth / r;
    }
    if (newHeight < minHeight) {
      newHeight = minHeight;
      newWidth = r * minHeight;
    }
  } else {
    newWidth = std::max(newWidth, minWidth);
    newHeight = std::max(newHeight, minHeight);
  }

  const double x = leftMoves ? anchorX - newWidth : anchorX;
  const double y = topMoves ? anchorY - newHeight : anchorY;
  // The minimum side may reach past the picture's edge when the anchor is close to it, so the
  // result is pushed back inside.
  return CropRect{x, y, newWidth, newHeight}.clampedTo(bounds);
}

CropPixels CropRect::toPixels(CropBounds bounds) const {
  // The corner stops at the last pixel to leave room for one more: in a picture 100 wide, left
  // 99.6 rounds to 100, becomes 99, and the width is 1.
  const double x = clampTo(std::round(left), 0, std::max(bounds.width - 1, 0));
  const double y = clampTo(std::round(top), 0, std::max(bounds.height - 1, 0));
  const double w = std::max(1.0, std::min(std::round(width), bounds.width - x));
  const double h = std::max(1.0, std::min(std::round(height), bounds.height - y));
  return {int(x), int(y), int(w), int(h)};
}

std::string toString(const CropRect& rect) {
  char text[160];
  std::snprintf(text, sizeof text, "CropRect(%.1f, %.1f, %.1fx%.1f)", rect.left, rect.top, rect.width, rect.height);
  return text;
}

std::ostream& operator<<(std::ostream& out, const CropRect& rect) {
  return out << toString(rect);
}

std::ostream& operator<<(std::ostream& out, const CropPixels& pixels) {
  return out << "CropPixels(" << pixels.left << ", " << pixels.top << ", " << pixels.width << "x" << pixels.height
             << ")";
}

}  // namespace lumarex
