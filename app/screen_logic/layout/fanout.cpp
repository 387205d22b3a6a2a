/*
 * Computes how the tiles of an album fly in when it opens. Index and animation value give an eased
 * progress, index and grid give a start offset, and fanoutTransform joins the two into opacity,
 * scale and shift. No state is kept between frames.
 */
#include "screen_logic/layout/fanout.hpp"

#include <algorithm>
#include <cmath>

namespace lumarex {

double fanoutStart(std::size_t index) {
  // The cap keeps 1 - start at 0.89 or more, so fanoutProgress never divides by zero.
  return std::min(0.011 * static_cast<double>(index), 0.11);
}

double fanoutProgress(std::size_t index, double animationValue) {
  const double start = fanoutStart(index);
  if (!std::isfinite(animationValue)) animationValue = 0;
  // Tile 10 at value 0.555 gives (0.555 - 0.11) / 0.89 = 0.5, which eases to 1 - 0.125 = 0.875.
  const double t = std::clamp((animationValue - start) / (1 - start), 0.0, 1.0);
  const double rest = 1 - t;
  return 1 - rest * rest * rest;
}

FanoutOffset fanoutOffsetForIndex(std::size_t index, int columns, bool listMode, double viewWidth, double viewHeight,
                                  const std::optional<TileRect>& sourceRect) {
  const double w = viewWidth > 0 ? viewWidth : 1;
  const double h = viewHeight > 0 ? viewHeight : 1;
  double sx = 0.5;
  double sy = 0.18;
  if (sourceRect) {
    sx = std::clamp((sourceRect->x + sourceRect->width / 2) / w, 0.08, 0.92);
    sy = std::clamp((sourceRect->y + sourceRect->height / 2) / h, 0.08, 0.90);
  }
  const auto n = static_cast<std::size_t>(listMode ? 1 : std::max(columns, 1));
  const auto row = static_cast<double>(listMode ? index : index / n);
  const auto column = static_cast<double>(listMode ? 0 : index % n);
  const double ty = listMode ? std::clamp(0.22 + 0.13 * row, 0.12, 0.95) : std::clamp(0.18 + 0.16 * row, 0.12, 0.95);
  const double tx = listMode ? 0.56 : (column + 0.5) / static_cast<double>(n);
  // With the source centre at 0.5, column 0 of 4 (tx 0.125) in a view 1000 wide gets x = 0.375 *
  // 1000 * 0.74 = 277.5.
  return {std::clamp((sx - tx) * w * 0.74, -320.0, 320.0), std::clamp((sy - ty) * h * 0.58, -360.0, 420.0)};
}

FanoutTransform fanoutTransform(double progress, const FanoutOffset& offset) {
  const double t = std::clamp(progress, 0.0, 1.0);
  // Only 36 % of the offset is travelled: an x of 277.5 starts the tile 99.9 to the side.
  const double travel = (1 - t) * 0.36;
  return {t, 0.92 + 0.08 * t, offset.x * travel, offset.y * travel};
}

}  // namespace lumarex
