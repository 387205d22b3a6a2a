#pragma once

#include <optional>

// The geometry of the viewer's zoom surface: where the letterboxed content
// sits in the viewport, the scales of the double-tap presets, the clamp that
// keeps zoomed content from leaving gaps, and the glide after a fast release.
// Pure functions of values, so every rule is tested without a display.
namespace lumarex {

struct ViewerSize {
  double width = 0;
  double height = 0;
  bool empty() const noexcept { return !(width > 0) || !(height > 0); }
  bool operator==(const ViewerSize&) const = default;
};

struct ViewerPoint {
  double x = 0;
  double y = 0;
  bool operator==(const ViewerPoint&) const = default;
};

struct ViewerRect {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  bool empty() const noexcept { return !(width > 0) || !(height > 0); }
  double right() const noexcept { return left + width; }
  double bottom() const noexcept { return top + height; }
  bool operator==(const ViewerRect&) const = default;
};

// A content point q is drawn at s·q + t in the viewport; the identity shows
// the content fitted whole.
struct ZoomableMediaSurfaceTransform {
  double s = 1;
  double tx = 0;
  double ty = 0;
  bool operator==(const ZoomableMediaSurfaceTransform&) const = default;

  static ZoomableMediaSurfaceTransform identity() { return {}; }
  ViewerPoint toContent(ViewerPoint viewport) const { return {(viewport.x - tx) / s, (viewport.y - ty) / s}; }
};

// The targets of the double-tap cycle, in cycle order.
enum class ZoomPreset { contain, fill, actualSize };

inline constexpr double kZoomedAbove = 1.01;
inline constexpr double kBoundaryMargin = 64;
inline constexpr int kZoomAnimationMs = 220;

// The content's size in logical pixels: the pixel size over the device pixel
// ratio, when both results are above 0.
std::optional<ViewerSize> contentLogicalSize(std::optional<ViewerSize> pixelSize, double devicePixelRatio);

// Only the proportions matter: the logical size when known, else from the
// aspect ratio (the recorded one, else the pixel size's, else square).
ViewerSize layoutContentSize(std::optional<ViewerSize> logicalSize, double aspectRatio,
                             std::optional<ViewerSize> pixelSize);

// `content` fitted whole inside `viewport` and centred; empty when either has
// a side of 0 or less.
ViewerRect containedContentRect(ViewerSize content, ViewerSize viewport);

// The scale at which the contained rect covers the viewport; at least 1.
double coverScale(const ViewerRect& rect, ViewerSize viewport);

// One content pixel per device pixel, at least 0.01.
double actualScale(ViewerSize logicalSize, const ViewerRect& rect);

// `actualScale` when the logical size is known and neither the viewport nor
// the rect is empty; otherwise the cover scale.
double actualScaleForViewport(std::optional<ViewerSize> logicalSize, const ViewerRect& rect, ViewerSize viewport);

// Everything the surface derives from one layout.
struct SurfaceGeometry {
  ViewerSize viewport;
  ViewerRect rect;
  double cover = 1;
  double actual = 1;
  double minScale = 1;
  double maxScale = 5;
  bool operator==(const SurfaceGeometry&) const = default;
};

SurfaceGeometry surfaceGeometry(ViewerSize viewport, double aspectRatio, std::optional<ViewerSize> pixelSize,
                                double devicePixelRatio);

double scaleForPreset(ZoomPreset preset, const SurfaceGeometry& geometry);

// Centres every axis on which the scaled content fits; with
// `clampPannableAxes` also keeps the other axes from showing a gap at either
// edge. None when nothing moves by half a pixel or more, or when the scale or
// the rect is degenerate.
std::optional<ZoomableMediaSurfaceTransform> clampedTransform(const SurfaceGeometry& geometry,
                                                              const ZoomableMediaSurfaceTransform& transform,
                                                              bool clampPannableAxes = true);

// The preset whose scale is within max(0.02, 2 %) of `scale`, trying
// `current` first and then the cycle order.
std::optional<ZoomPreset> detectPresetForCurrentScale(double scale, ZoomPreset current,
                                                      const SurfaceGeometry& geometry);
ZoomPreset nextPreset(std::optional<ZoomPreset> detected);

// The transform at `scale` that puts content point `focus` under viewport
// point `anchor` as far as the edges allow (axes that fit are centred).
ZoomableMediaSurfaceTransform matrixForScale(const ViewerRect& rect, ViewerPoint focus, ViewerPoint anchor,
                                             ViewerSize viewport, double scale);

// `actualSize` keeps the content point under `anchor` there; the other
// presets zoom about the centre.
ZoomableMediaSurfaceTransform matrixForPreset(ZoomPreset preset, const SurfaceGeometry& geometry,
                                              const ZoomableMediaSurfaceTransform& current, ViewerPoint anchor);

// Whether zoomed content has reached its edge in the direction of a
// horizontal movement `dx` (20 px of slack), and whether its top is in view.
bool isAtHorizontalEdge(const SurfaceGeometry& geometry, const ZoomableMediaSurfaceTransform& transform, double dx);
bool isAtTopEdge(const SurfaceGeometry& geometry, const ZoomableMediaSurfaceTransform& transform);

// The zoomed transform after the viewport changed from `before` to `after`:
// the content keeps its size on screen and the point at the old centre moves
// to the new centre; the identity once that scale is 1.01 or below.
std::optional<ZoomableMediaSurfaceTransform> carriedTransform(const SurfaceGeometry& before,
                                                              const SurfaceGeometry& after,
                                                              const ZoomableMediaSurfaceTransform& transform);

// The pull-down distance that closes the viewer.
double dismissThreshold(double viewportHeight);

// The glide after a fast release along one axis: where it comes to rest and
// how long it takes. Releases slower than this do not glide.
inline constexpr double kMinGlideSpeed = 50;
double glideTarget(double start, double velocity);
int glideDurationMs(double velocity);

double easeOutCubic(double t);
double easeInCubic(double t);
double decelerate(double t);

}  // namespace lumarex
