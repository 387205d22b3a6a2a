#pragma once

#include <optional>

#include "screen_logic/crop/crop_rect.hpp"

// Where the crop overlay shows the picture and its rectangle, and what a
// press at a point grabs. Pure arithmetic so that a drag step stays cheap.
namespace lumarex {

// Within this many logical pixels of a corner a press grabs the corner.
inline constexpr double kCropGrabRadius = 28;

struct CropOverlayLayout {
  double scale = 1;
  double offsetX = 0;
  double offsetY = 0;
  double fittedWidth = 0;
  double fittedHeight = 0;

  // The picture fitted whole and centred inside `availableWidth` x
  // `availableHeight`.
  static CropOverlayLayout fit(CropBounds bounds, double availableWidth, double availableHeight);
  // The rectangle in the overlay's coordinates.
  CropRect onScreen(const CropRect& rect) const;
};

// What a press grabs: a corner, the whole rectangle, or nothing.
struct CropGrab {
  std::optional<CropHandle> handle;
  bool moving = false;
  bool operator==(const CropGrab&) const = default;
};

// The corner nearest to (x, y) within kCropGrabRadius (a later corner in the
// order top-left, top-right, bottom-left, bottom-right wins a tie); else
// moving when the point lies in the rectangle (left and top edges in, right
// and bottom out).
CropGrab cropGrabAt(const CropRect& onScreen, double x, double y);

}  // namespace lumarex
