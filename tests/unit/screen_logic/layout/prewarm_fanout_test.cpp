#include <gtest/gtest.h>

#include "screen_logic/layout/fanout.hpp"
#include "screen_logic/layout/prewarm_window.hpp"

namespace lumarex {
namespace {

TEST(PrewarmWindow, NextScreenfulOfAStandardGrid) {
  // 4 x (ceil(1000 / 236) + 1) = 24 items a screenful.
  const int count = estimateVisibleCount(TileLayoutStyle::grid, 4, 1000);
  EXPECT_EQ(count, 24);
  PrewarmWindow window;
  EXPECT_EQ(window.take(48, estimateFirstVisibleIndex(TileLayoutStyle::grid, 4, 0), count), (IndexRange{24, 48}));
  // Scrolling within the same row sends nothing again.
  EXPECT_TRUE(window.take(48, estimateFirstVisibleIndex(TileLayoutStyle::grid, 4, 200), count).empty());
  // Near the end the window is clipped, past it there is none.
  EXPECT_EQ(window.take(48, estimateFirstVisibleIndex(TileLayoutStyle::grid, 4, 236 * 4), count), (IndexRange{40, 48}));
  EXPECT_TRUE(window.take(48, 24, count).empty());
  // After a reset the same window goes out once more.
  window.take(100, 0, count);
  window.reset();
  EXPECT_EQ(window.take(100, 0, count), (IndexRange{24, 48}));
}

TEST(PrewarmWindow, EstimatesPerStyle) {
  struct Case {
    TileLayoutStyle style;
    int columns;
    double height;
    double offset;
    int count;
    std::size_t first;
  };
  const Case cases[] = {
      {TileLayoutStyle::list, 4, 1000, 300, 9, 2},  // ceil(1000 / 136) + 1; columns play no part
      {TileLayoutStyle::masonry, 3, 428, 428, 9, 6},
      {TileLayoutStyle::quiltedMixed, 2, 100, 224 * 3 - 1, 4, 4},
      {TileLayoutStyle::grid, 0, 0, -40, 1, 0},  // no height, negative offset, columns below 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style));
    EXPECT_EQ(estimateVisibleCount(c.style, c.columns, c.height), c.count);
    EXPECT_EQ(estimateFirstVisibleIndex(c.style, c.columns, c.offset), c.first);
  }
  // Two scroll views following one offset during a cross-fade.
  EXPECT_EQ(estimateFirstVisibleIndex(TileLayoutStyle::grid, 4, 5000, 2), 0u);
  EXPECT_TRUE(nextScreenful(0, 0, 24).empty());
  EXPECT_TRUE(nextScreenful(10, 0, 0).empty());
}

TEST(Fanout, TilesStartLaterUpToTileTen) {
  EXPECT_DOUBLE_EQ(fanoutStart(0), 0);
  EXPECT_DOUBLE_EQ(fanoutStart(5), 0.055);
  EXPECT_DOUBLE_EQ(fanoutStart(10), 0.11);
  EXPECT_DOUBLE_EQ(fanoutStart(25), 0.11);
  EXPECT_DOUBLE_EQ(fanoutProgress(25, 0.11), 0);
  EXPECT_DOUBLE_EQ(fanoutProgress(25, 0.05), 0);
  EXPECT_GT(fanoutProgress(25, 0.12), 0);
  EXPECT_DOUBLE_EQ(fanoutProgress(0, 0.5), 0.875);  // ease-out cubic
  EXPECT_DOUBLE_EQ(fanoutProgress(7, 1), 1);
  const FanoutTransform start = fanoutTransform(0, {100, -50});
  EXPECT_EQ(start.opacity, 0);
  EXPECT_NEAR(start.scale, 0.92, 1e-12);
  EXPECT_NEAR(start.dx, 36, 1e-12);
  EXPECT_NEAR(start.dy, -18, 1e-12);
  EXPECT_EQ(fanoutTransform(1, {100, -50}), (FanoutTransform{1, 1, 0, 0}));
}

TEST(Fanout, OffsetsFromTheSourceTowardsTheSlot) {
  struct Case {
    std::size_t index;
    int columns;
    bool listMode;
    double width, height;
    std::optional<TileRect> source;
    FanoutOffset expected;
  };
  const Case cases[] = {
      // No source: from 50 % across, 18 % down.
      {0, 4, false, 1000, 800, std::nullopt, {0.375 * 740, 0}},
      {5, 4, false, 1000, 800, std::nullopt, {0.125 * 740, -0.16 * 800 * 0.58}},
      {0, 4, true, 1000, 800, std::nullopt, {-0.06 * 740, -0.04 * 800 * 0.58}},
      // Source centre (950, 750) clamps to 92 % and 90 %.
      {0, 4, false, 1000, 800, TileRect{900, 700, 100, 100}, {320, 0.72 * 800 * 0.58}},
      {0, 4, false, 1000, 2000, TileRect{900, 1900, 100, 100}, {320, 420}},
      // Source at the origin clamps to 8 %; a far row's target clamps to 95 %.
      {43, 4, false, 1000, 1000, TileRect{0, 0, 0, 0}, {-320, -360}},
      {3, 4, false, 1000, 1000, TileRect{0, 0, 0, 0}, {-320, (0.08 - 0.18) * 580}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    const FanoutOffset offset = fanoutOffsetForIndex(c.index, c.columns, c.listMode, c.width, c.height, c.source);
    EXPECT_NEAR(offset.x, c.expected.x, 1e-9);
    EXPECT_NEAR(offset.y, c.expected.y, 1e-9);
  }
}

}  // namespace
}  // namespace lumarex
