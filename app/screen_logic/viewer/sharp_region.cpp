/*
 * Turns the current zoom into a decode request: it compares the on-screen scale with the display
 * image's, maps the visible viewport back through the transform to picture pixels, and picks an
 * output size. Every case with nothing to gain returns no request.
 */
#include "screen_logic/viewer/sharp_region.hpp"

#include <algorithm>
#include <cmath>

namespace lumarex {

std::optional<SharpRegionRequest> sharpRegionFor(const ZoomableMediaSurfaceTransform& transform, ViewerSize viewport,
                                                 ViewerRect picture, ViewerSize pixelSize, double displayWidth,
                                                 double devicePixelRatio) {
  // The negated comparisons also reject NaN.
  if (viewport.empty() || picture.empty() || pixelSize.empty() || !(transform.s > 0) || !(displayWidth > 0)) {
    return std::nullopt;
  }
  const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
  // Screen (device) pixels per picture pixel, and display-image pixels per
  // picture pixel.
  const double onScreen = transform.s * picture.width * ratio / pixelSize.width;
  const double display = displayWidth / pixelSize.width;
  // A 4000 pixel picture decoded at 1000 has display 0.25. Shown 800 points wide at zoom 2 and
  // ratio 1, onScreen is 0.4, which exceeds 0.2625, so a region is decoded. A display image
  // already at full size has nothing to gain.
  if (display >= 1 || onScreen <= display * kSharpRegionThreshold) return std::nullopt;

  // The viewport in unzoomed page coordinates, cut to the picture.
  const double left = std::max(-transform.tx / transform.s, picture.left);
  const double top = std::max(-transform.ty / transform.s, picture.top);
  const double right = std::min((viewport.width - transform.tx) / transform.s, picture.right());
  const double bottom = std::min((viewport.height - transform.ty) / transform.s, picture.bottom());
  if (!(right > left) || !(bottom > top)) return std::nullopt;

  // Taken from the width but used on both axes, so picture must have the proportions of pixelSize.
  const double perPoint = pixelSize.width / picture.width;
  const int maxX = int(std::lround(pixelSize.width));
  const int maxY = int(std::lround(pixelSize.height));
  // Start edges round down and end edges round up, so partly visible pixels are included; the
  // clamp keeps them inside the picture.
  const int x0 = std::clamp(int(std::floor((left - picture.left) * perPoint)), 0, maxX);
  const int y0 = std::clamp(int(std::floor((top - picture.top) * perPoint)), 0, maxY);
  const int x1 = std::clamp(int(std::ceil((right - picture.left) * perPoint)), 0, maxX);
  const int y1 = std::clamp(int(std::ceil((bottom - picture.top) * perPoint)), 0, maxY);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;

  const double scale = std::min(onScreen, 1.0);
  SharpRegionRequest request;
  request.source = {x0, y0, x1 - x0, y1 - y0};
  // A very thin region could round to zero, so each side keeps at least one pixel.
  request.width = std::max(1, int(std::lround(request.source.width * scale)));
  request.height = std::max(1, int(std::lround(request.source.height * scale)));
  return request;
}

}  // namespace lumarex
