/*
 * Estimates which items follow the visible ones, so that they can be prepared early. Viewport
 * height and scroll offset become item counts through a fixed row height per style. From such
 * counts nextScreenful derives the following range, and PrewarmWindow::take holds that range back
 * when it equals the last one given out.
 */
#include "screen_logic/layout/prewarm_window.hpp"

#include <algorithm>
#include <cmath>

namespace lumarex {

double estimatedRowExtent(TileLayoutStyle style) {
  switch (style) {
    case TileLayoutStyle::list:
      return 136;
    case TileLayoutStyle::grid:
      return 236;
    case TileLayoutStyle::masonry:
      return 214;
    case TileLayoutStyle::quiltedSameHeight:
    case TileLayoutStyle::quiltedMixed:
      return 224;
  }
  return 236;
}

namespace {
int columnsOf(TileLayoutStyle style, int columns) {
  return style == TileLayoutStyle::list ? 1 : std::max(columns, 1);
}
}  // namespace

int estimateVisibleCount(TileLayoutStyle style, int columns, double viewportHeight) {
  if (!std::isfinite(viewportHeight)) viewportHeight = 0;
  // A grid viewport 1000 high gives ceil(1000 / 236) + 1 = 6 rows, so 18 items at 3 columns. The
  // extra row allows for rows cut off at both edges.
  const double rows = std::ceil(viewportHeight / estimatedRowExtent(style)) + 1;
  return columnsOf(style, columns) * static_cast<int>(std::max(rows, 1.0));
}

std::size_t estimateFirstVisibleIndex(TileLayoutStyle style, int columns, double scrollOffset, int attachedViews) {
  if (attachedViews != 1 || !std::isfinite(scrollOffset)) return 0;
  // Offset 500 in a 3-column grid gives 2 whole rows, so index 6. Negative offsets count as 0,
  // since converting a negative row count to an unsigned type would be undefined.
  const double rows = std::floor(std::max(scrollOffset, 0.0) / estimatedRowExtent(style));
  return static_cast<std::size_t>(columnsOf(style, columns)) * static_cast<std::size_t>(rows);
}

IndexRange nextScreenful(std::size_t length, std::size_t firstVisible, int visibleCount) {
  if (length == 0 || visibleCount <= 0) return {};
  const auto count = static_cast<std::size_t>(visibleCount);
  // Length 30, first 6 and count 18 give [24, 30); with length 20 both ends clip to 20 and nothing
  // is left.
  const std::size_t start = std::min(length, firstVisible + count);
  const std::size_t end = std::min(length, start + count);
  if (start >= end) return {};
  return {start, end};
}

IndexRange PrewarmWindow::take(std::size_t length, std::size_t firstVisible, int visibleCount) {
  const IndexRange next = nextScreenful(length, firstVisible, visibleCount);
  // An empty range is not remembered, so the previous window still counts as given out. reset()
  // clears only the flag, which is why it is tested along with the range.
  if (next.empty() || (last_.set && last_.range == next)) return {};
  last_.range = next;
  last_.set = true;
  return next;
}

}  // namespace lumarex
