/*
 * Computes one frame of the opening or closing from a single progress value, without keeping
 * state: the window and corner radius follow an ease-out cubic, while the scrim starts later on
 * its own curve.
 */
#include "screen_logic/viewer/media_viewer_transition.hpp"

#include <algorithm>

namespace lumarex {

namespace {

// The standard ease-out curve, a cubic Bezier through (0, 0), (0.58, 1).
double easeOut(double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  constexpr double x1 = 0.0, y1 = 0.0, x2 = 0.58, y2 = 1.0;
  auto bezier = [](double a, double b, double s) {
    const double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
  };
  // The curve gives x and y in terms of s, so s is first found by bisection. This works because x
  // rises steadily with s, and 40 halvings leave an error below 1e-12.
  double lo = 0, hi = 1, s = x;
  for (int i = 0; i < 40; ++i) {
    s = (lo + hi) / 2;
    if (bezier(x1, x2, s) < x) {
      lo = s;
    } else {
      hi = s;
    }
  }
  return bezier(y1, y2, s);
}

}  // namespace

ViewerRect resolveBeginRect(ViewerSize screen, std::optional<ViewerRect> source) {
  if (source && source->width > 0 && source->height > 0) return *source;
  // A 1000 by 500 screen gives a 480 by 160 window at (260, 170).
  const double width = screen.width * 0.48;
  const double height = screen.height * 0.32;
  return {(screen.width - width) / 2, (screen.height - height) / 2, width, height};
}

MediaViewerTransitionFrame mediaViewerTransitionFrame(double v, ViewerRect begin, ViewerSize screen) {
  v = std::clamp(v, 0.0, 1.0);
  const double t = easeOutCubic(v);
  auto lerp = [t](double a, double b) { return a + (b - a) * t; };
  MediaViewerTransitionFrame frame;
  frame.window = {lerp(begin.left, 0), lerp(begin.top, 0), lerp(begin.width, screen.width),
                  lerp(begin.height, screen.height)};
  frame.radius = kMediaViewerStartRadius * (1 - t);
  // Rescales the part after the start to 0..1: v = 0.54 gives 0.46 / 0.92 = 0.5.
  const double scrim = std::clamp((v - kMediaViewerScrimStart) / (1 - kMediaViewerScrimStart), 0.0, 1.0);
  frame.scrimAlpha = kMediaViewerScrimAlpha * easeOut(scrim);
  return frame;
}

}  // namespace lumarex
