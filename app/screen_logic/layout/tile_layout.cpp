/*
 * Places the tiles of a listing and finds those inside a scroll window. The setters mark the
 * layout dirty only on a real change and report whether there was one; the queries lay out on
 * demand, so several changes in a row cost one pass. List and grid tiles are computed from their
 * index, and their rectangles are stored only when tiles() asks for them. Masonry and quilted
 * tiles depend on those before them, so layOut() builds them all, along with the running bottoms
 * that visibleRange() searches.
 */
#include "screen_logic/layout/tile_layout.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace lumarex {

std::vector<QuiltedSpan> sameHeightPattern(int columns) {
  if (columns <= 1) return {{1, 1}};
  if (columns == 2) return {{1, 2}, {1, 1}, {1, 1}};
  // At 4 columns the widths run 3 + 1, then 1 + 3: two full rows, with the wide tile changing
  // sides.
  return {{1, columns - 1}, {1, 1}, {1, 1}, {1, columns - 1}};
}

std::vector<QuiltedSpan> mixedPattern(int columns) {
  if (columns <= 1) return {{1, 1}};
  if (columns == 2) return {{2, 2}, {1, 1}, {1, 1}};
  // At 4 columns a tile 3 wide and 2 high has two single tiles stacked beside it, then a row of 2
  // + 2 follows, so the pattern fills three whole rows.
  return {{2, columns - 1}, {1, 1}, {1, 1}, {1, columns - 2}, {1, 2}};
}

double masonryTileHeight(double aspectRatio) {
  if (!std::isfinite(aspectRatio)) aspectRatio = 1;
  // The height depends on the ratio alone, not on the tile width: 120 from ratio 1.25 up, 165 at
  // ratio 1, and 219 from ratio 0.7 down.
  return 120 + 180 * std::clamp(1.25 - aspectRatio, 0.0, 0.55);
}

bool TileLayout::setGridAspectRatio(double ratio) {
  // Written as a negated comparison so that NaN is refused too. The old ratio then stays in force,
  // as row heights are divided by it.
  if (!(ratio > 0) || ratio == gridAspectRatio_) return false;
  gridAspectRatio_ = ratio;
  dirty_ = true;
  return true;
}

bool TileLayout::setStyle(TileLayoutStyle style) {
  if (style == style_) return false;
  style_ = style;
  dirty_ = true;
  return true;
}

bool TileLayout::setWidth(double width) {
  // Replaced before the comparison: a NaN is unequal even to itself and would force a new layout
  // on each call.
  if (!std::isfinite(width) || width < 0) width = 0;
  if (width == width_) return false;
  width_ = width;
  dirty_ = true;
  return true;
}

bool TileLayout::setColumns(int columns) {
  columns = std::max(columns, 1);
  if (columns == columns_) return false;
  columns_ = columns;
  dirty_ = true;
  return true;
}

bool TileLayout::setItems(std::vector<double> aspectRatios) {
  if (aspectRatios == aspectRatios_) return false;
  aspectRatios_ = std::move(aspectRatios);
  dirty_ = true;
  return true;
}

namespace {

double tileSide(double width, int columns) {
  // Gaps lie only between columns, so n columns have n - 1 of them. A width smaller than its gaps
  // gives 0, not a negative side.
  return std::max(0.0, (width - (columns - 1) * kTileGap) / columns);
}

// The first of [0, count) for which `past` holds, `past` being false up to
// some point and true from there on; count when it never holds.
template <typename Past>
std::size_t firstPast(std::size_t count, Past past) {
  // Below `low` the test is false and from `high` on it is true, so the answer is where the two
  // meet.
  std::size_t low = 0;
  std::size_t high = count;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (past(middle)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

}  // namespace

bool TileLayout::evenRows() const {
  return style_ == TileLayoutStyle::list || style_ == TileLayoutStyle::grid;
}

// columns_ keeps its value while the list shows, so returning to a grid needs no new setColumns
// call.
int TileLayout::effectiveColumns() const {
  return style_ == TileLayoutStyle::list ? 1 : columns_;
}

double TileLayout::rowHeight() const {
  if (style_ == TileLayoutStyle::list) return kListRowHeight;
  return tileSide(width_, columns_) / gridAspectRatio_;
}

double TileLayout::rowStride() const {
  return rowHeight() + kTileGap;
}

std::size_t TileLayout::rowCount() const {
  const auto columns = static_cast<std::size_t>(effectiveColumns());
  // Rounds up: 10 tiles in 4 columns make (10 + 3) / 4 = 3 rows, and no tiles make 0.
  return (aspectRatios_.size() + columns - 1) / columns;
}

TileRect TileLayout::tile(std::size_t index) const {
  ensureLaidOut();
  if (!evenRows()) {
    if (index >= tiles_.size()) throw std::out_of_range("tile index beyond the listing");
    return tiles_[index];
  }
  if (index >= aspectRatios_.size()) throw std::out_of_range("tile index beyond the listing");
  if (style_ == TileLayoutStyle::list)
    return {0, static_cast<double>(index) * (kListRowHeight + kTileGap), width_, kListRowHeight};
  const double side = tileSide(width_, columns_);
  const double height = side / gridAspectRatio_;
  // Index 6 in 4 columns lands in row 1, column 2.
  const auto row = static_cast<double>(index / static_cast<std::size_t>(columns_));
  const auto column = static_cast<double>(index % static_cast<std::size_t>(columns_));
  return {column * (side + kTileGap), row * (height + kTileGap), side, height};
}

const std::vector<TileRect>& TileLayout::tiles() const {
  ensureLaidOut();
  // Even rows are listed on the first request and kept until the next layout pass, which clears
  // the flag. The returned reference is to this cache, so its contents change with that pass.
  if (evenRows() && !tilesListed_) {
    tiles_.clear();
    tiles_.reserve(aspectRatios_.size());
    for (std::size_t i = 0; i < aspectRatios_.size(); ++i) tiles_.push_back(tile(i));
    tilesListed_ = true;
  }
  return tiles_;
}

double TileLayout::contentHeight() const {
  ensureLaidOut();
  return contentHeight_;
}

// Both ends come from binary searches, which need tile tops that never decrease along the list;
// masonry and quilted placement keep to that. With uneven tiles the range may include some that
// lie outside the window, but it leaves out none that overlap it.
IndexRange TileLayout::visibleRange(double top, double height) const {
  ensureLaidOut();
  if (aspectRatios_.empty() || !(height > 0)) return {};
  const double bottom = top + height;
  std::size_t first = 0;
  std::size_t end = 0;
  if (evenRows()) {
    // By rows: the first row whose bottom passes the window's top, the first
    // that starts at or below its bottom.
    const auto columns = static_cast<std::size_t>(effectiveColumns());
    const std::size_t rows = rowCount();
    const double rowH = rowHeight();
    const double stride = rowStride();
    // With rows 100 high and a stride of 101, a window from 250 to 450 starts at row 2 (bottom
    // 302) and ends before row 5 (top 505).
    const std::size_t firstRow =
        firstPast(rows, [&](std::size_t row) { return static_cast<double>(row) * stride + rowH > top; });
    const std::size_t endRow =
        firstPast(rows, [&](std::size_t row) { return !(static_cast<double>(row) * stride < bottom); });
    first = std::min(firstRow * columns, aspectRatios_.size());
    // A partly filled last row makes rows times columns exceed the count: 3 rows of 4 give 12,
    // clipped to 10 for 10 tiles.
    end = std::min(endRow * columns, aspectRatios_.size());
  } else {
    // First tile whose furthest bottom so far passes the window's top.
    const auto firstIt = std::upper_bound(bottomsSoFar_.begin(), bottomsSoFar_.end(), top);
    // One past the last tile that starts above the window's bottom.
    const auto endIt = std::lower_bound(tiles_.begin(), tiles_.end(), bottom,
                                        [](const TileRect& tile, double line) { return tile.y < line; });
    first = static_cast<std::size_t>(firstIt - bottomsSoFar_.begin());
    end = static_cast<std::size_t>(endIt - tiles_.begin());
  }
  if (first >= end) return {};
  return {first, end};
}

void TileLayout::ensureLaidOut() const {
  if (!dirty_) return;
  layOut();
  // Cleared only after layOut() returns, so if it throws, the next query lays out again.
  dirty_ = false;
  ++layoutCount_;
}

namespace {

// Places spans in row-major order into the first free cell run that fits,
// the way a quilted grid fills: the pattern repeats as the listing goes on.
void layOutQuilted(const std::vector<QuiltedSpan>& pattern, int columns, double width, std::size_t count,
                   std::vector<TileRect>& out) {
  const double cell = tileSide(width, columns);
  std::vector<std::vector<bool>> taken;  // by row, one flag per column
  std::size_t row = 0;
  int column = 0;
  // Rows beyond `taken` hold nothing yet, so the search ends at the latest on the first of them.
  auto isFree = [&](std::size_t r, int c) { return r >= taken.size() || !taken[r][static_cast<std::size_t>(c)]; };
  for (std::size_t i = 0; i < count; ++i) {
    QuiltedSpan span = pattern[i % pattern.size()];
    // A span wider than the grid would fit in no row, and the search below would never end.
    span.columns = std::clamp(span.columns, 1, columns);
    span.rows = std::max(span.rows, 1);
    for (;; ++column) {
      if (column + span.columns > columns) {
        // The loop's own ++column runs after `continue` and turns -1 into column 0 of the next
        // row.
        column = -1;
        ++row;
        continue;
      }
      bool fits = true;
      for (int r = 0; r < span.rows && fits; ++r)
        for (int c = 0; c < span.columns && fits; ++c) fits = isFree(row + r, column + c);
      if (fits) break;
    }
    if (taken.size() < row + span.rows) taken.resize(row + span.rows, std::vector<bool>(columns, false));
    for (int r = 0; r < span.rows; ++r)
      for (int c = 0; c < span.columns; ++c) taken[row + r][static_cast<std::size_t>(column + c)] = true;
    // Cells are square, and a span also covers the gaps inside it, so its edges line up with those
    // of single tiles.
    out.push_back({column * (cell + kTileGap), row * (cell + kTileGap),
                   span.columns * cell + (span.columns - 1) * kTileGap, span.rows * cell + (span.rows - 1) * kTileGap});
    // The cursor never moves back: a hole left behind it stays empty, and tile tops keep their
    // rising order.
    column += span.columns;
    // Rows wholly filled above the cursor are never looked at again.
  }
}

}  // namespace

void TileLayout::layOut() const {
  tiles_.clear();
  tilesListed_ = false;
  bottomsSoFar_.clear();
  const std::size_t count = aspectRatios_.size();
  if (evenRows()) {
    // The last row reaches lowest; its tiles are found when asked.
    const std::size_t rows = rowCount();
    // The last row adds its height without a gap: 3 rows 100 high at a stride of 101 end at 302.
    contentHeight_ = rows == 0 ? 0 : std::max(0.0, static_cast<double>(rows - 1) * rowStride() + rowHeight());
    return;
  }
  tiles_.reserve(count);
  const int columns = columns_;
  const double side = tileSide(width_, columns);
  switch (style_) {
    case TileLayoutStyle::masonry: {
      // Where the next tile of each column would start.
      std::vector<double> nextTop(static_cast<std::size_t>(columns), 0.0);
      // Each tile goes to the column that ends highest up. In two columns, heights 219 and 120
      // send the third tile under the second, so tops never decrease.
      for (std::size_t i = 0; i < count; ++i) {
        // min_element keeps the leftmost of equal columns.
        const auto it = std::min_element(nextTop.begin(), nextTop.end());
        const auto column = static_cast<double>(it - nextTop.begin());
        const double height = masonryTileHeight(aspectRatios_[i]);
        tiles_.push_back({column * (side + kTileGap), *it, side, height});
        *it += height + kTileGap;
      }
      break;
    }
    case TileLayoutStyle::quiltedSameHeight:
      layOutQuilted(sameHeightPattern(columns), columns, width_, count, tiles_);
      break;
    case TileLayoutStyle::quiltedMixed:
      layOutQuilted(mixedPattern(columns), columns, width_, count, tiles_);
      break;
    // Both styles have returned above and are named here only to complete the switch.
    case TileLayoutStyle::list:
    case TileLayoutStyle::grid:
      break;
  }
  bottomsSoFar_.resize(tiles_.size());
  double furthest = 0;
  // Bottoms can rise and fall from tile to tile, so the furthest one so far is stored: 219, 120
  // becomes 219, 219, an order that upper_bound can search.
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    furthest = std::max(furthest, tiles_[i].bottom());
    bottomsSoFar_[i] = furthest;
  }
  contentHeight_ = furthest;
}

}  // namespace lumarex
