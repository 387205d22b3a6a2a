#pragma once

#include <cstddef>
#include <vector>

// Where the tiles of a media or album listing go. Pure geometry in logical
// pixels, no toolkit: the canvases draw what these answer.
namespace lumarex {

// The five arrangements of a listing: rows of the full width, a uniform grid,
// a masonry of columns and the two quilted grids.
enum class TileLayoutStyle { list, grid, masonry, quiltedSameHeight, quiltedMixed };

struct TileRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double bottom() const { return y + height; }
  double right() const { return x + width; }
  bool operator==(const TileRect&) const = default;
};

// Indices [first, end); empty when first >= end.
struct IndexRange {
  std::size_t first = 0;
  std::size_t end = 0;

  bool empty() const { return first >= end; }
  std::size_t size() const { return empty() ? 0 : end - first; }
  bool operator==(const IndexRange&) const = default;
};

// One tile of a quilted pattern: how many rows high and columns wide.
struct QuiltedSpan {
  int rows = 1;
  int columns = 1;
  bool operator==(const QuiltedSpan&) const = default;
};

// The repeating pattern of a quilted grid with `columns` columns: the
// same-height pattern alternates a wide and a square tile, the mixed one puts
// a large tile beside two squares over a row of two.
std::vector<QuiltedSpan> sameHeightPattern(int columns);
std::vector<QuiltedSpan> mixedPattern(int columns);

// Height of a masonry card for an aspect ratio (width / height): 120 for
// ratios of 1.25 and wider, 219 for 0.70 and taller, linear between.
double masonryTileHeight(double aspectRatio);

// Row height of the list form and the uniform grid's tile aspect ratio.
inline constexpr double kListRowHeight = 132;
inline constexpr double kGridTileAspectRatio = 0.98;
// The gap between tiles, across and along.
inline constexpr double kTileGap = 1;

// The tiles of one listing. Laid out lazily, once per change of the style,
// the width, the column count or the items; queries between changes reuse
// the result. The tiles' tops never decrease with the index in any style, so
// a scroll window's tiles are found by binary search. The list form and the
// uniform grid have rows of one height: their tiles are worked out when
// asked, so a change of a long listing costs nothing per tile.
class TileLayout {
 public:
  explicit TileLayout(TileLayoutStyle style = TileLayoutStyle::grid) : style_(style) {}

  // Each answers whether anything changed. A column count below 1 counts as
  // 1; the list form ignores it.
  bool setStyle(TileLayoutStyle style);
  bool setWidth(double width);
  bool setColumns(int columns);
  // One aspect ratio per item, in display order; only the masonry reads the
  // values, every style their count.
  bool setItems(std::vector<double> aspectRatios);
  // The uniform grid's tile width / height: the media grid's 0.98 unless
  // set (the album grid's cells are square).
  bool setGridAspectRatio(double ratio);

  TileLayoutStyle style() const { return style_; }
  int columns() const { return columns_; }
  std::size_t count() const { return aspectRatios_.size(); }

  TileRect tile(std::size_t index) const;
  const std::vector<TileRect>& tiles() const;
  // From the top of the first tile to the bottom of the lowest; 0 when empty.
  double contentHeight() const;
  // The smallest index range holding every tile that meets the rows from
  // `top` to `top + height`. Where tiles differ in height (the masonry, the
  // mixed quilted grid) a tile inside the range may still lie wholly outside
  // the window, beside a taller one.
  IndexRange visibleRange(double top, double height) const;
  // How many times the tiles were laid out, for tests of the caching.
  std::size_t layoutCount() const { return layoutCount_; }

 private:
  void ensureLaidOut() const;
  void layOut() const;
  // Whether every row has one height (the list form, the uniform grid).
  bool evenRows() const;
  int effectiveColumns() const;
  // Row height and the stride from one row's top to the next's.
  double rowHeight() const;
  double rowStride() const;
  std::size_t rowCount() const;

  TileLayoutStyle style_;
  double width_ = 0;
  int columns_ = 1;
  double gridAspectRatio_ = kGridTileAspectRatio;
  std::vector<double> aspectRatios_;

  mutable bool dirty_ = true;
  // Every tile, in the styles of uneven rows; the others fill it only when
  // the whole list is asked for.
  mutable std::vector<TileRect> tiles_;
  mutable bool tilesListed_ = false;
  // The furthest bottom among tiles 0..i, so the first tile reaching below a
  // line is a binary search too.
  mutable std::vector<double> bottomsSoFar_;
  mutable double contentHeight_ = 0;
  mutable std::size_t layoutCount_ = 0;
};

}  // namespace lumarex
