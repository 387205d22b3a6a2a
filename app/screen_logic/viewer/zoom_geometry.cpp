/*
 * Holds the stateless arithmetic of the zoomable surface. surfaceGeometry fits the content into
 * the viewport and derives the scales and limits that the other functions read. A transform places
 * content point p at p * s + t on each axis, where content coordinates are those of the unzoomed
 * page, so scale 1 is the fitted view. Presets and carried views compute a scale first and then a
 * translation that centres or limits each axis.
 */
#include "screen_logic/viewer/zoom_geometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace lumarex {
namespace {

// Limits without asserting lo <= hi: a content wider than the viewport
// always gives lo <= hi, but rounding must not abort a gesture.
double limit(double value, double lo, double hi) {
  // If rounding puts lo above hi, lo wins.
  return std::max(lo, std::min(value, hi));
}

// One axis of the clamp and of the preset target.
double centredTranslation(double lo, double hi, double extent, double scale) {
  // Solves for the translation that leaves equal margins. With lo 100, hi 300, extent 400 and
  // scale 1.5 the result is -100, which puts the edges at 50 and 350.
  return (extent - (hi - lo) * scale) / 2 - lo * scale;
}

}  // namespace

std::optional<ViewerSize> contentLogicalSize(std::optional<ViewerSize> pixelSize, double devicePixelRatio) {
  if (!pixelSize || !(devicePixelRatio > 0)) return std::nullopt;
  // 3000 by 2000 pixels at ratio 2 become 1500 by 1000 logical units.
  const ViewerSize logical{pixelSize->width / devicePixelRatio, pixelSize->height / devicePixelRatio};
  if (logical.empty()) return std::nullopt;
  return logical;
}

ViewerSize layoutContentSize(std::optional<ViewerSize> logicalSize, double aspectRatio,
                             std::optional<ViewerSize> pixelSize) {
  if (logicalSize) return *logicalSize;
  double ratio = 1;
  if (aspectRatio > 0) {
    ratio = aspectRatio;
  } else if (pixelSize && pixelSize->height > 0) {
    ratio = pixelSize->width / pixelSize->height;
  }
  if (!std::isfinite(ratio) || !(ratio > 0)) return {1, 1};
  // Only the proportions count here, because containedContentRect scales the result to fit. The
  // shorter side is 1: ratio 1.5 gives 1.5 by 1, and 0.5 gives 1 by 2.
  return ratio >= 1 ? ViewerSize{ratio, 1} : ViewerSize{1, 1 / ratio};
}

ViewerRect containedContentRect(ViewerSize content, ViewerSize viewport) {
  if (content.empty() || viewport.empty()) return {};
  // The smaller ratio makes both sides fit, and it may enlarge small content. 1500 by 1000 in a
  // 900 by 900 viewport gives fit 0.6, so 900 by 600 at (0, 150).
  const double fit = std::min(viewport.width / content.width, viewport.height / content.height);
  const double width = content.width * fit;
  const double height = content.height * fit;
  return {(viewport.width - width) / 2, (viewport.height - height) / 2, width, height};
}

double coverScale(const ViewerRect& rect, ViewerSize viewport) {
  if (rect.empty()) return 1;
  // The larger ratio fills both axes: a 900 by 600 rectangle in a 900 by 900 viewport needs 1.5.
  return std::max(1.0, std::max(viewport.width / rect.width, viewport.height / rect.height));
}

// The rectangle must not be empty, as its sides are divisors; actualScaleForViewport checks this.
// 1500 logical units shown 900 wide give about 1.67.
double actualScale(ViewerSize logicalSize, const ViewerRect& rect) {
  return std::max(0.01, std::max(logicalSize.width / rect.width, logicalSize.height / rect.height));
}

double actualScaleForViewport(std::optional<ViewerSize> logicalSize, const ViewerRect& rect, ViewerSize viewport) {
  if (logicalSize && !viewport.empty() && !rect.empty()) return actualScale(*logicalSize, rect);
  // Without a known logical size there is no true actual size, so the cover scale stands in.
  return coverScale(rect, viewport);
}

SurfaceGeometry surfaceGeometry(ViewerSize viewport, double aspectRatio, std::optional<ViewerSize> pixelSize,
                                double devicePixelRatio) {
  const auto logical = contentLogicalSize(pixelSize, devicePixelRatio);
  SurfaceGeometry geometry;
  geometry.viewport = viewport;
  geometry.rect = containedContentRect(layoutContentSize(logical, aspectRatio, pixelSize), viewport);
  geometry.cover = coverScale(geometry.rect, viewport);
  geometry.actual = actualScaleForViewport(logical, geometry.rect, viewport);
  // Content smaller than its fitted rectangle may shrink below the fitted view to reach actual
  // size. An actual scale of 0.5 gives the range 0.5 to 5, and 8 gives 1 to 8.
  geometry.minScale = std::min(geometry.actual, 1.0);
  geometry.maxScale = std::max(geometry.actual, 5.0);
  return geometry;
}

double scaleForPreset(ZoomPreset preset, const SurfaceGeometry& geometry) {
  switch (preset) {
    case ZoomPreset::contain:
      return 1;
    case ZoomPreset::fill:
      return geometry.cover;
    case ZoomPreset::actualSize:
      return geometry.actual;
  }
  return 1;
}

// An empty result means that the transform cannot be used or is already in place, so callers must
// not read it as a failure alone.
std::optional<ZoomableMediaSurfaceTransform> clampedTransform(const SurfaceGeometry& geometry,
                                                              const ZoomableMediaSurfaceTransform& transform,
                                                              bool clampPannableAxes) {
  const auto& rect = geometry.rect;
  if (!(transform.s > 0) || rect.empty()) return std::nullopt;
  const double s = transform.s;
  auto axis = [&](double lo, double hi, double extent, double t) {
    // An axis that fits in the viewport is centred whatever clampPannableAxes says; the flag
    // concerns only axes with room to pan.
    if ((hi - lo) * s <= extent) return centredTranslation(lo, hi, extent, s);
    // The bounds put the far edge, then the near edge, on the viewport's border. For a span of 0
    // to 900 at scale 2 in 900, t stays within -900 to 0.
    if (clampPannableAxes) return limit(t, extent - hi * s, -lo * s);
    return t;
  };
  const double tx = axis(rect.left, rect.right(), geometry.viewport.width, transform.tx);
  const double ty = axis(rect.top, rect.bottom(), geometry.viewport.height, transform.ty);
  // Shifts under half a unit on both axes count as in place, which ignores rounding noise.
  if (std::abs(tx - transform.tx) < 0.5 && std::abs(ty - transform.ty) < 0.5) return std::nullopt;
  return ZoomableMediaSurfaceTransform{s, tx, ty};
}

std::optional<ZoomPreset> detectPresetForCurrentScale(double scale, ZoomPreset current,
                                                      const SurfaceGeometry& geometry) {
  // The current preset is tried first, so it wins when two presets have nearly the same scale.
  const std::array candidates{current, ZoomPreset::contain, ZoomPreset::fill, ZoomPreset::actualSize};
  for (const auto preset : candidates) {
    const double target = scaleForPreset(preset, geometry);
    // The tolerance is 2 percent of the target, but at least 0.02: a target of 5 accepts 4.9 to
    // 5.1.
    if (std::abs(scale - target) <= std::max(0.02, 0.02 * std::abs(target))) return preset;
  }
  return std::nullopt;
}

ZoomPreset nextPreset(std::optional<ZoomPreset> detected) {
  // A free zoom that matches no preset goes back to contain before the cycle starts again.
  if (!detected) return ZoomPreset::contain;
  switch (*detected) {
    case ZoomPreset::contain:
      return ZoomPreset::fill;
    case ZoomPreset::fill:
      return ZoomPreset::actualSize;
    case ZoomPreset::actualSize:
      return ZoomPreset::contain;
  }
  return ZoomPreset::contain;
}

ZoomableMediaSurfaceTransform matrixForScale(const ViewerRect& rect, ViewerPoint focus, ViewerPoint anchor,
                                             ViewerSize viewport, double scale) {
  auto axis = [&](double lo, double hi, double extent, double focusAt, double anchorAt) {
    if ((hi - lo) * scale <= extent) return centredTranslation(lo, hi, extent, scale);
    // Places the focus under the anchor, then limits the shift so that no gap opens at the edges.
    // Focus and anchor both at 300 with scale 2 give -300.
    return limit(anchorAt - focusAt * scale, extent - hi * scale, -lo * scale);
  };
  return {scale, axis(rect.left, rect.right(), viewport.width, focus.x, anchor.x),
          axis(rect.top, rect.bottom(), viewport.height, focus.y, anchor.y)};
}

ZoomableMediaSurfaceTransform matrixForPreset(ZoomPreset preset, const SurfaceGeometry& geometry,
                                              const ZoomableMediaSurfaceTransform& current, ViewerPoint anchor) {
  const double scale = scaleForPreset(preset, geometry);
  const auto& rect = geometry.rect;
  // Any preset that comes out at about scale 1, actual size included, is the plain fitted view.
  if (std::abs(scale - 1) <= 0.001 || rect.empty()) return ZoomableMediaSurfaceTransform::identity();
  const ViewerPoint centre{geometry.viewport.width / 2, geometry.viewport.height / 2};
  if (preset != ZoomPreset::actualSize) {
    return matrixForScale(rect, {rect.left + rect.width / 2, rect.top + rect.height / 2}, centre, geometry.viewport,
                          scale);
  }
  const auto under = current.toContent(anchor);
  // An anchor in the empty margin is moved to the nearest picture edge, so the zoom aims at
  // picture content.
  const ViewerPoint focus{limit(under.x, rect.left, rect.right()), limit(under.y, rect.top, rect.bottom())};
  return matrixForScale(rect, focus, anchor, geometry.viewport, scale);
}

bool isAtHorizontalEdge(const SurfaceGeometry& geometry, const ZoomableMediaSurfaceTransform& transform, double dx) {
  const auto& rect = geometry.rect;
  if (geometry.viewport.empty() || rect.empty()) return false;
  const double s = transform.s;
  // A picture no wider than the viewport, with one unit of slack, has nothing to pan, so both
  // directions count as at the edge.
  if (rect.width * s <= geometry.viewport.width + 1) return true;
  // A positive dx tests the left edge and a negative one the right edge, each with 20 units of
  // slack; zero matches neither.
  if (dx > 0) return transform.tx >= -rect.left * s - 20;
  if (dx < 0) return transform.tx <= geometry.viewport.width - rect.right() * s + 20;
  return false;
}

bool isAtTopEdge(const SurfaceGeometry& geometry, const ZoomableMediaSurfaceTransform& transform) {
  const auto& rect = geometry.rect;
  if (geometry.viewport.empty() || rect.empty()) return false;
  const double s = transform.s;
  if (rect.height * s <= geometry.viewport.height + 1) return true;
  return transform.ty >= -rect.top * s - 20;
}

std::optional<ZoomableMediaSurfaceTransform> carriedTransform(const SurfaceGeometry& before,
                                                              const SurfaceGeometry& after,
                                                              const ZoomableMediaSurfaceTransform& transform) {
  if (before.viewport.empty() || after.viewport.empty() || before.rect.empty() || after.rect.empty() ||
      !(transform.s > 0)) {
    return std::nullopt;
  }
  const double s = transform.s;
  // Keeps the picture's width on screen where the limits allow: a rectangle going from 900 to 600
  // wide turns scale 2 into 3.
  const double scale = limit(s * before.rect.width / after.rect.width, after.minScale, after.maxScale);
  if (scale <= kZoomedAbove) return ZoomableMediaSurfaceTransform::identity();
  // u and v are the picture fractions at the old viewport's centre. The same fractions are put at
  // the new centre, so the view stays on the same detail.
  const double u = ((before.viewport.width / 2 - transform.tx) / s - before.rect.left) / before.rect.width;
  const double v = ((before.viewport.height / 2 - transform.ty) / s - before.rect.top) / before.rect.height;
  const ZoomableMediaSurfaceTransform carried{
      scale, after.viewport.width / 2 - (after.rect.left + u * after.rect.width) * scale,
      after.viewport.height / 2 - (after.rect.top + v * after.rect.height) * scale};
  // An empty result here means that carried needs no correction, so it is used as it is.
  return clampedTransform(after, carried).value_or(carried);
}

double dismissThreshold(double viewportHeight) {
  // One sixth of the height, but at least 80: a height of 900 gives 150, and heights under 480
  // give 80.
  return std::max(80.0, viewportHeight / 6);
}

// The glide is a friction simulation with drag coefficient 0.0000135 per
// second: the translation comes to rest at x0 − v ÷ ln(drag). Its duration is
// the time until the speed falls to 10 px/s, but that formula divides by the
// logarithm of a coefficient one hundred times smaller. The mismatch is
// deliberate: it is how the platform's own pan-and-zoom glide feels, and
// users moving between apps notice a glide that stops sooner or later. Keep
// both constants exactly as they are.
double glideTarget(double start, double velocity) {
  // The logarithm is negative, so the glide goes the way of the velocity: 1000 px/s travels about
  // 89 px.
  return start - velocity / std::log(0.0000135);
}

int glideDurationMs(double velocity) {
  const double speed = std::abs(velocity);
  // At or below the resting speed the formula would give zero or a negative time. At 1000 px/s it
  // gives about 291 ms.
  if (speed <= 10) return 0;
  return static_cast<int>(std::lround(1000 * std::log(10 / speed) / std::log(0.000000135)));
}

// The input is not clamped, so callers must keep t within 0 to 1, as mediaViewerTransitionFrame
// does.
double easeOutCubic(double t) {
  const double u = 1 - t;
  return 1 - u * u * u;
}

double easeInCubic(double t) {
  return t * t * t;
}

// A quadratic ease-out, the platform's "decelerate" curve.
double decelerate(double t) {
  // Gentler at the start than easeOutCubic: halfway through it has reached 0.75 rather than 0.875.
  const double u = 1 - t;
  return 1 - u * u;
}

}  // namespace lumarex
