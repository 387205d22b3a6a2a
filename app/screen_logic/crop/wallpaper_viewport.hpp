#pragma once

#include "screen_logic/crop/crop_rect.hpp"

namespace lumarex {

// The chosen part of a picture for the desktop, in whole picture pixels.
struct WallpaperCropChoice {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const WallpaperCropChoice&) const = default;
};

// A point of the frame as fractions of its width and height.
struct FramePoint {
  double x = 0.5;
  double y = 0.5;
};

// The part of a picture the wallpaper frame shows: a view of the screen's
// shape that starts covering as much of the picture as it can and zooms in
// until one picture pixel meets one screen pixel (at most 4 times). Every
// operation answers a new viewport.
class WallpaperViewport {
 public:
  static constexpr double kMaxZoomCap = 4;

  static WallpaperViewport cover(CropBounds bounds, int screenHeight, int screenWidth);

  // Zooms to `requested` (clamped to 1..maxZoom; a value that is not finite
  // keeps the zoom) keeping the picture point under `focus` in place.
  WallpaperViewport zoomedTo(double requested, FramePoint focus = {}) const;
  WallpaperViewport pannedBy(double dx, double dy) const;
  // The zoom after a wheel or touchpad scroll of `dy` (down zooms out).
  static double zoomAfterScroll(double zoom, double dy);

  CropRect view() const;
  WallpaperCropChoice toChoice() const;

  CropBounds bounds() const { return bounds_; }
  double aspect() const { return aspect_; }
  double baseWidth() const { return baseWidth_; }
  double maxZoom() const { return maxZoom_; }
  double zoom() const { return zoom_; }
  // Whether there is anything to zoom: the slider is shown only then.
  bool canZoom() const { return maxZoom_ > 1.000001; }

  bool operator==(const WallpaperViewport&) const = default;

 private:
  WallpaperViewport at(double zoom, double x, double y) const;

  CropBounds bounds_;
  double aspect_ = 1;
  double baseWidth_ = 1;
  double maxZoom_ = 1;
  double zoom_ = 1;
  double x_ = 0;
  double y_ = 0;
};

}  // namespace lumarex
