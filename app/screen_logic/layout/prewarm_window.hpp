#pragma once

#include <cstddef>

#include "screen_logic/layout/tile_layout.hpp"

// Which items a listing should have ready before the user scrolls to them.
// Counts come from fixed row estimates, never from measured tiles, so they
// cost nothing while the tiles are still being laid out.
namespace lumarex {

// The estimated height of a row of the style: a list row 136, a grid row 236,
// a masonry row 214, a quilted row 224.
double estimatedRowExtent(TileLayoutStyle style);

// Items in one screenful of a viewport `viewportHeight` high: rows that fit
// plus one, times the columns (1 in the list).
int estimateVisibleCount(TileLayoutStyle style, int columns, double viewportHeight);

// The first item at `scrollOffset`, by whole estimated rows. 0 unless exactly
// one scroll view follows the offset (two share it during a cross-fade).
std::size_t estimateFirstVisibleIndex(TileLayoutStyle style, int columns, double scrollOffset, int attachedViews = 1);

// The screenful after the visible one: [first + count, first + 2 count),
// clipped to `length`; empty when nothing is left.
IndexRange nextScreenful(std::size_t length, std::size_t firstVisible, int visibleCount);

// Remembers the last window handed out, so that scrolling within it sends
// nothing twice.
class PrewarmWindow {
 public:
  // The window to prewarm now, or an empty range when it is empty or the same
  // as the last one.
  IndexRange take(std::size_t length, std::size_t firstVisible, int visibleCount);
  // After the items or the layout changed: the next window is new again.
  void reset() { last_.reset(); }

 private:
  struct Last {
    IndexRange range;
    bool set = false;
    void reset() { set = false; }
  } last_;
};

}  // namespace lumarex
