/*
 * Turns a saved window size and position into one that suits the present monitors. It checks the
 * saved size, picks the work area the window overlaps most, and then either keeps the saved
 * position, because enough of the title strip can be reached, or moves the window inside the
 * chosen area. It works on plain numbers, so the caller supplies the areas and applies the result.
 */
#include "runner/window_geometry.hpp"

#include <algorithm>

namespace lumarex::runner {

namespace {

constexpr int kMinWidth = 480;
constexpr int kMinHeight = 360;
constexpr int kMaxSize = 100000;
// The part of the title area that must stay reachable with the pointer.
constexpr int kTitleStripHeight = 32;
constexpr int kTitleStripMinWidth = 120;

// The overlap of two spans, zero or less when they are apart: 100..580 against 0..500 gives 400,
// and 600..700 against 0..500 gives -100. The wide type keeps sums of large ints from overflowing.
long long extent(long long start, long long length, long long areaStart, long long areaLength) {
  return std::min(start + length, areaStart + areaLength) - std::max(start, areaStart);
}

}  // namespace

std::optional<RestoredGeometry> fitToWorkAreas(const SavedGeometry& saved, const std::vector<Area>& areas) {
  if (areas.empty()) return std::nullopt;
  if (saved.width <= 0 || saved.height <= 0 || saved.width > kMaxSize || saved.height > kMaxSize) return std::nullopt;
  const int w = std::max(saved.width, kMinWidth);
  const int h = std::max(saved.height, kMinHeight);

  RestoredGeometry out;
  if (!saved.position) {
    out.width = std::min(w, areas[0].width);
    out.height = std::min(h, areas[0].height);
    return out;
  }

  int x = saved.position->x;
  int y = saved.position->y;
  std::size_t best = 0;
  long long bestOverlap = 0;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const Area& a = areas[i];
    long long dx = extent(x, w, a.x, a.width);
    long long dy = extent(y, h, a.y, a.height);
    long long overlap = (dx <= 0 || dy <= 0) ? 0 : dx * dy;
    // On a tie the earlier area stays chosen, which favours the primary monitor.
    if (overlap > bestOverlap) {
      bestOverlap = overlap;
      best = i;
    }
  }
  Area r = areas[best];
  // The saved place is on no monitor now, so the window is centred on the first area: width 800 in
  // an area 0..1920 gives x 560.
  if (bestOverlap == 0) {
    r = areas[0];
    x = r.x + (r.width - w) / 2;
    y = r.y + (r.height - h) / 2;
  }
  const int width = std::min(w, r.width);
  const int height = std::min(h, r.height);
  bool keep = false;
  if (bestOverlap > 0 && w <= r.width && h <= r.height) {
    // The strip's full height must lie in one area, with at least this much of its width. That
    // area need not be the one chosen above.
    const int needed = std::min(width, kTitleStripMinWidth);
    for (const Area& a : areas) {
      if (extent(y, kTitleStripHeight, a.y, a.height) >= kTitleStripHeight &&
          extent(x, width, a.x, a.width) >= needed) {
        keep = true;
        break;
      }
    }
  }
  if (!keep) {
    // Width is already at most the area's, so both edges fit: in an area 0..1920, width 800 at x
    // 1850 moves to 1120, and a negative x moves to 0.
    x = std::max(r.x, std::min(x, r.x + r.width - width));
    y = std::max(r.y, std::min(y, r.y + r.height - height));
  }
  out.x = x;
  out.y = y;
  out.width = width;
  out.height = height;
  out.hasPosition = true;
  return out;
}

}  // namespace lumarex::runner
