/*
 * Holds a crop as a top-left corner, a base width and a zoom, and derives the visible size from
 * them on demand. cover() sets the start; pannedBy() and zoomedTo() work out a wanted corner and
 * hand it to at(), which clamps it to the picture.
 */
#include "screen_logic/crop/wallpaper_viewport.hpp"

#include <algorithm>
#include <cmath>

namespace lumarex {

WallpaperViewport WallpaperViewport::cover(CropBounds bounds, int screenHeight, int screenWidth) {
  WallpaperViewport viewport;
  viewport.bounds_ = bounds;
  if (screenWidth < 1 || screenHeight < 1) {
    viewport.aspect_ = bounds.height == 0 ? 1.0 : double(bounds.width) / bounds.height;
  } else {
    viewport.aspect_ = double(screenWidth) / screenHeight;
  }
  const CropRect start = CropRect::largestOf(bounds, viewport.aspect_);
  viewport.x_ = start.left;
  viewport.y_ = start.top;
  viewport.baseWidth_ = std::max(1.0, start.width);
  // A base width of 6000 on a 1920 wide screen allows a zoom of 3.125; one of 1200 gives 1, so no
  // zoom.
  viewport.maxZoom_ = screenWidth < 1 ? kMaxZoomCap : std::clamp(viewport.baseWidth_ / screenWidth, 1.0, kMaxZoomCap);
  viewport.zoom_ = 1;
  return viewport;
}

WallpaperViewport WallpaperViewport::at(double zoom, double x, double y) const {
  WallpaperViewport next = *this;
  next.zoom_ = zoom;
  const double width = baseWidth_ / zoom;
  const double height = width / aspect_;
  // The inner max keeps the upper bound from going below 0, which std::clamp does not allow.
  next.x_ = std::clamp(x, 0.0, std::max(0.0, bounds_.width - width));
  next.y_ = std::clamp(y, 0.0, std::max(0.0, bounds_.height - height));
  return next;
}

WallpaperViewport WallpaperViewport::pannedBy(double dx, double dy) const {
  return at(zoom_, x_ + dx, y_ + dy);
}

WallpaperViewport WallpaperViewport::zoomedTo(double requested, FramePoint focus) const {
  const double zoom = std::isfinite(requested) ? std::clamp(requested, 1.0, maxZoom_) : zoom_;
  const CropRect before = view();
  const double newWidth = baseWidth_ / zoom;
  const double newHeight = newWidth / aspect_;
  // The corner moves by the focus's share of the lost size: going from 4000 to 2000 wide at focus
  // 0.5 shifts it right by 1000.
  return at(zoom, x_ + focus.x * (before.width - newWidth), y_ + focus.y * (before.height - newHeight));
}

double WallpaperViewport::zoomAfterScroll(double zoom, double dy) {
  return zoom * std::exp(-dy / 400.0);
}

CropRect WallpaperViewport::view() const {
  const double width = baseWidth_ / zoom_;
  return {x_, y_, width, width / aspect_};
}

WallpaperCropChoice WallpaperViewport::toChoice() const {
  const CropPixels pixels = view().toPixels(bounds_);
  return {pixels.left, pixels.top, pixels.width, pixels.height};
}

}  // namespace lumarex
