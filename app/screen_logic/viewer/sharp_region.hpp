#pragma once

#include <optional>

#include "media/image/image_region_decoder.hpp"
#include "screen_logic/viewer/zoom_geometry.hpp"

// The sharp view of a zoomed-in picture: once the zoom shows the display
// image (decoded at about the page's size) larger than its own pixels, the
// visible part of the picture is decoded again at the scale the screen
// needs, never above the picture's own pixels.
namespace lumarex {

struct SharpRegionRequest {
  // The visible part, in pixels of the picture as displayed.
  PixelRect source;
  // The size to decode it to.
  int width = 0;
  int height = 0;
  bool operator==(const SharpRegionRequest&) const = default;
};

// Above this many screen pixels per display-image pixel the display image
// looks soft and a region is decoded.
inline constexpr double kSharpRegionThreshold = 1.05;

// The region to decode for `transform` over `viewport`, where `picture` is
// the whole picture's rectangle at the unzoomed view (containedContentRect)
// and `pixelSize` its displayed pixel size; `displayWidth` is the width the
// display image was decoded at. None when the display image is sharp enough, the picture is
// off screen or any size is unknown.
std::optional<SharpRegionRequest> sharpRegionFor(const ZoomableMediaSurfaceTransform& transform, ViewerSize viewport,
                                                 ViewerRect picture, ViewerSize pixelSize, double displayWidth,
                                                 double devicePixelRatio);

}  // namespace lumarex
