/*
 * Maps a picture and its crop rectangle into overlay coordinates and finds what a press there
 * takes hold of. fit computes the scale and offsets, onScreen applies them, and cropGrabAt expects
 * the rectangle onScreen returned, because its radius is in screen units.
 */
#include "screen_logic/crop/crop_overlay_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace lumarex {

CropOverlayLayout CropOverlayLayout::fit(CropBounds bounds, double availableWidth, double availableHeight) {
  CropOverlayLayout layout;
  if (availableWidth > 0 && availableHeight > 0) {
    const double aspect = bounds.height == 0 ? 1.0 : double(bounds.width) / bounds.height;
    layout.fittedWidth = availableWidth;
    layout.fittedHeight = availableWidth / aspect;
    // The full width is tried first: 4000x2000 in 800x300 gives 800x400, too tall, so it becomes
    // 600x300 with scale 0.15 and offsetX 100.
    if (layout.fittedHeight > availableHeight) {
      layout.fittedHeight = availableHeight;
      layout.fittedWidth = availableHeight * aspect;
    }
  }
  layout.scale = bounds.width == 0 ? 1.0 : layout.fittedWidth / bounds.width;
  layout.offsetX = (std::max(0.0, availableWidth) - layout.fittedWidth) / 2;
  layout.offsetY = (std::max(0.0, availableHeight) - layout.fittedHeight) / 2;
  return layout;
}

CropRect CropOverlayLayout::onScreen(const CropRect& rect) const {
  return {rect.left * scale + offsetX, rect.top * scale + offsetY, rect.width * scale, rect.height * scale};
}

CropGrab cropGrabAt(const CropRect& r, double x, double y) {
  const struct {
    CropHandle handle;
    double x, y;
  } corners[] = {
      {CropHandle::topLeft, r.left, r.top},
      {CropHandle::topRight, r.left + r.width, r.top},
      {CropHandle::bottomLeft, r.left, r.top + r.height},
      {CropHandle::bottomRight, r.left + r.width, r.top + r.height},
  };
  CropGrab grab;
  double best = kCropGrabRadius;
  for (const auto& corner : corners) {
    const double distance = std::hypot(x - corner.x, y - corner.y);
    // best shrinks with each hit, so the nearest corner wins when a small rectangle has several in
    // reach.
    if (distance <= best) {
      best = distance;
      grab.handle = corner.handle;
    }
  }
  // A corner goes before the inside, so handle and moving are not both set.
  if (grab.handle) return grab;
  grab.moving = x >= r.left && x < r.left + r.width && y >= r.top && y < r.top + r.height;
  return grab;
}

}  // namespace lumarex
