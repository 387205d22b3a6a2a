#pragma once

#include <cstddef>
#include <optional>

#include "screen_logic/layout/tile_layout.hpp"

// The fan-out with which the tiles of an opened album fly in: each tile
// follows the opening animation a little later than the one before, from a
// start offset towards the album tile that was opened.
namespace lumarex {

// Where in the opening animation (0..1) tile `index` starts to move: 1.1 %
// later per tile, no later than tile 10 (11 %).
double fanoutStart(std::size_t index);

// The tile's own progress for the animation's value: the value mapped from
// [fanoutStart, 1] onto [0, 1] and eased out (cubic).
double fanoutProgress(std::size_t index, double animationValue);

struct FanoutOffset {
  double x = 0;
  double y = 0;
  bool operator==(const FanoutOffset&) const = default;
};

// The offset a tile starts from. `viewWidth` and `viewHeight` are the view's
// size; `columns` the column count (slots counted as a uniform grid even for
// masonry and quilted tiles); `listMode` counts rows of one; `sourceRect` is
// the opened album tile in the same coordinates, or none.
FanoutOffset fanoutOffsetForIndex(std::size_t index, int columns, bool listMode, double viewWidth, double viewHeight,
                                  const std::optional<TileRect>& sourceRect);

// How a tile is drawn at progress t with its start offset.
struct FanoutTransform {
  double opacity = 1;
  double scale = 1;  // about the tile's centre
  double dx = 0;
  double dy = 0;
  bool operator==(const FanoutTransform&) const = default;
};
FanoutTransform fanoutTransform(double progress, const FanoutOffset& offset);

}  // namespace lumarex
