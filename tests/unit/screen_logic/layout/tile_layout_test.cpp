/*
 * Checks how a listing of tiles is laid out and queried in each layout style, mostly at one to
 * four columns. A layout takes its columns, width and item ratios through setters, and the tests
 * then read back tiles, content height and visible range. Expected rectangles are built from
 * 100-pixel cells with 1-pixel gaps or written out as numbers. A plain search over the tiles
 * checks the visible range, and changes made after a read check that old results are not handed
 * out again.
 */
#include "screen_logic/layout/tile_layout.hpp"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

#include "screen_logic/layout/gallery_layout_choices.hpp"

namespace lumarex {
namespace {

// A width whose tiles are exactly 100 wide at `columns` columns.
double widthFor(int columns) {
  // At 3 columns this gives 302: three tiles and the two gaps between them, with none at the outer
  // edges.
  return columns * 100.0 + (columns - 1);
}

// A tile by cells of side 100 with 1-pixel gaps: row, column, rows, columns.
TileRect cells(int row, int column, int rows, int columns) {
  // A tile spanning several cells also covers the gaps between them, so two columns make 201, not
  // 200.
  return {column * 101.0, row * 101.0, columns * 100.0 + (columns - 1), rows * 100.0 + (rows - 1)};
}

std::vector<TileRect> laidOut(TileLayoutStyle style, int columns, std::vector<double> ratios) {
  TileLayout layout(style);
  layout.setColumns(columns);
  layout.setWidth(widthFor(columns));
  layout.setItems(std::move(ratios));
  return layout.tiles();
}

TEST(TileLayout, QuiltedPatternsRepeatAtOneToFourColumns) {
  struct Case {
    TileLayoutStyle style;
    int columns;
    std::vector<TileRect> expected;
  };
  const auto same = TileLayoutStyle::quiltedSameHeight;
  const auto mixed = TileLayoutStyle::quiltedMixed;
  // Each list runs past its pattern to show the repeat. At 3 columns the same-height pattern is
  // four tiles over two rows, so the fifth tile starts again in row 2, counted from 0; the mixed
  // one is five tiles over three rows and starts again in row 3.
  const std::vector<Case> cases{
      {same, 1, {cells(0, 0, 1, 1), cells(1, 0, 1, 1), cells(2, 0, 1, 1)}},
      {mixed, 1, {cells(0, 0, 1, 1), cells(1, 0, 1, 1), cells(2, 0, 1, 1)}},
      {same, 2, {cells(0, 0, 1, 2), cells(1, 0, 1, 1), cells(1, 1, 1, 1), cells(2, 0, 1, 2), cells(3, 0, 1, 1)}},
      {mixed, 2, {cells(0, 0, 2, 2), cells(2, 0, 1, 1), cells(2, 1, 1, 1), cells(3, 0, 2, 2), cells(5, 0, 1, 1)}},
      {same,
       3,
       {cells(0, 0, 1, 2), cells(0, 2, 1, 1), cells(1, 0, 1, 1), cells(1, 1, 1, 2), cells(2, 0, 1, 2),
        cells(2, 2, 1, 1)}},
      {mixed,
       3,
       {cells(0, 0, 2, 2), cells(0, 2, 1, 1), cells(1, 2, 1, 1), cells(2, 0, 1, 1), cells(2, 1, 1, 2),
        cells(3, 0, 2, 2), cells(3, 2, 1, 1)}},
      {same, 4, {cells(0, 0, 1, 3), cells(0, 3, 1, 1), cells(1, 0, 1, 1), cells(1, 1, 1, 3), cells(2, 0, 1, 3)}},
      {mixed,
       4,
       {cells(0, 0, 2, 3), cells(0, 3, 1, 1), cells(1, 3, 1, 1), cells(2, 0, 1, 2), cells(2, 2, 1, 2),
        cells(3, 0, 2, 3)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "style " << static_cast<int>(c.style) << ", " << c.columns << " columns");
    EXPECT_EQ(laidOut(c.style, c.columns, std::vector<double>(c.expected.size(), 1.0)), c.expected);
  }
}

TEST(TileLayout, ListAndGridAtOneToFourColumns) {
  for (int columns = 1; columns <= 4; ++columns) {
    SCOPED_TRACE(columns);
    const auto list = laidOut(TileLayoutStyle::list, columns, std::vector<double>(3, 1.0));
    // The third row starts at 2 * (132 + 1) = 266 and takes the full width at any column count.
    EXPECT_EQ(list[2], (TileRect{0, 266, widthFor(columns), 132}));
    const auto grid = laidOut(TileLayoutStyle::grid, columns, std::vector<double>(9, 1.0));
    // About 102.04, which is no whole number, so y and height allow for rounding while x is
    // compared exactly.
    const double height = 100 / 0.98;
    for (std::size_t i = 0; i < grid.size(); ++i) {
      const auto row = static_cast<double>(i / static_cast<std::size_t>(columns));
      const auto column = static_cast<double>(i % static_cast<std::size_t>(columns));
      EXPECT_EQ(grid[i].x, column * 101) << i;
      EXPECT_DOUBLE_EQ(grid[i].y, row * (height + 1)) << i;
      EXPECT_DOUBLE_EQ(grid[i].height, height) << i;
    }
  }
}

TEST(TileLayout, MasonryFillsTheHighestColumnLeftmostOnATie) {
  // Heights 120, 219, 165, 165, 120 from the ratios.
  const std::vector<double> ratios{3.0, 0.5, 1.0, 1.0, 3.0};
  struct Case {
    int columns;
    std::vector<TileRect> expected;
    double contentHeight;
  };
  // At 2 columns the fourth tile finds the columns ending at 286 and 219, so it goes right and
  // starts at 220. The fifth compares 286 with 385, goes left at 287 and ends at 407. That is the
  // content height: the bottom of the deepest column, with no gap after it.
  const std::vector<Case> cases{
      {1, {{0, 0, 100, 120}, {0, 121, 100, 219}, {0, 341, 100, 165}, {0, 507, 100, 165}, {0, 673, 100, 120}}, 793},
      {2, {{0, 0, 100, 120}, {101, 0, 100, 219}, {0, 121, 100, 165}, {101, 220, 100, 165}, {0, 287, 100, 120}}, 407},
      {3, {{0, 0, 100, 120}, {101, 0, 100, 219}, {202, 0, 100, 165}, {0, 121, 100, 165}, {202, 166, 100, 120}}, 286},
      {4, {{0, 0, 100, 120}, {101, 0, 100, 219}, {202, 0, 100, 165}, {303, 0, 100, 165}, {0, 121, 100, 120}}, 241},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    TileLayout layout(TileLayoutStyle::masonry);
    layout.setColumns(c.columns);
    layout.setWidth(widthFor(c.columns));
    layout.setItems(ratios);
    EXPECT_EQ(layout.tiles(), c.expected);
    EXPECT_EQ(layout.contentHeight(), c.contentHeight);
  }
}

TEST(TileLayout, MasonryHeightsFollowTheAspectRatio) {
  // Wider items get lower tiles, but only within limits: 3.0 gives the same 120 as 1.25, and 0.5
  // the same 219 as 0.7.
  const std::pair<double, double> cases[] = {{3.0, 120}, {1.25, 120}, {1.0, 165}, {0.7, 219}, {0.5, 219}};
  for (const auto& [ratio, height] : cases) EXPECT_DOUBLE_EQ(masonryTileHeight(ratio), height) << ratio;
}

TEST(TileLayout, VisibleRangeHoldsEveryTileMeetingTheWindow) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> ratio(0.3, 3.5);
  std::vector<double> ratios(300);
  for (double& r : ratios) r = ratio(random);
  const TileLayoutStyle styles[] = {TileLayoutStyle::list, TileLayoutStyle::grid, TileLayoutStyle::masonry,
                                    TileLayoutStyle::quiltedSameHeight, TileLayoutStyle::quiltedMixed};
  for (auto style : styles) {
    for (int columns = 1; columns <= 4; ++columns) {
      SCOPED_TRACE(::testing::Message() << "style " << static_cast<int>(style) << ", " << columns << " columns");
      TileLayout layout(style);
      layout.setColumns(columns);
      layout.setWidth(widthFor(columns));
      layout.setItems(ratios);
      const auto& tiles = layout.tiles();
      // Starts above the first tile and runs on past the last, so windows that meet nothing are
      // tried as well. The 0.5 window is smaller than the 1-pixel gap and can fall wholly between
      // two rows.
      for (double top = -50; top < layout.contentHeight() + 50; top += 37.5) {
        for (double height : {0.5, 100.0, 700.0}) {
          const IndexRange range = layout.visibleRange(top, height);
          std::size_t first = tiles.size();
          std::size_t last = 0;
          for (std::size_t i = 0; i < tiles.size(); ++i) {
            // Touching edges do not count: a tile ending at 100 is outside a window that starts at
            // 100.
            if (tiles[i].bottom() > top && tiles[i].y < top + height) {
              first = std::min(first, i);
              last = i;
              ASSERT_TRUE(i >= range.first && i < range.end) << "tile " << i << " missing at " << top;
            }
          }
          if (first == tiles.size()) {
            EXPECT_TRUE(range.empty()) << top;
            continue;
          }
          EXPECT_EQ(range.first, first) << top;
          // Tiles of uneven height can leave the last one in range short of
          // the window; elsewhere the range is tight.
          const bool uneven = style == TileLayoutStyle::masonry || style == TileLayoutStyle::quiltedMixed;
          if (!uneven) EXPECT_EQ(range.end, last + 1) << top;
        }
      }
    }
  }
}

TEST(TileLayout, LaysOutAgainOnlyWhenTheWidthOrTheItemsChange) {
  TileLayout layout(TileLayoutStyle::masonry);
  layout.setColumns(3);
  layout.setWidth(600);
  layout.setItems({1.0, 2.0, 0.5});
  (void)layout.tiles();
  // Setting a value that is already there returns false and causes no new layout, even for an
  // equal list of ratios that was newly built.
  EXPECT_FALSE(layout.setWidth(600));
  EXPECT_FALSE(layout.setItems({1.0, 2.0, 0.5}));
  EXPECT_FALSE(layout.setColumns(3));
  (void)layout.visibleRange(0, 100);
  EXPECT_EQ(layout.layoutCount(), 1u);
  EXPECT_TRUE(layout.setItems({1.0, 2.0, 0.5, 1.0}));
  EXPECT_EQ(layout.tiles().size(), 4u);
  EXPECT_TRUE(layout.setWidth(900));
  EXPECT_EQ(layout.tile(0).width, (900 - 2) / 3.0);
  // One pass for the first setup, one after the fourth item and one after the new width.
  EXPECT_EQ(layout.layoutCount(), 3u);
}

TEST(TileLayout, EvenRowsReachAsLowAsTheirLastTileAtEveryCount) {
  const TileLayoutStyle styles[] = {TileLayoutStyle::list, TileLayoutStyle::grid};
  for (auto style : styles) {
    for (int columns : {1, 3, 4}) {
      for (std::size_t count :
           {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4}, std::size_t{5}, std::size_t{100'000}}) {
        SCOPED_TRACE(::testing::Message()
                     << "style " << static_cast<int>(style) << ", " << columns << " columns, " << count << " items");
        TileLayout layout(style);
        layout.setColumns(columns);
        layout.setWidth(widthFor(columns));
        layout.setItems(std::vector<double>(count, 1.0));
        // Compared exactly, so both values must come from matching arithmetic. Adding up row
        // heights one after another could round differently over 100,000 items.
        EXPECT_EQ(layout.contentHeight(), layout.tile(count - 1).bottom());
        // The window starts 1 pixel above the end and reaches 9 below it, so the range has to stop
        // at the item count.
        EXPECT_EQ(layout.visibleRange(layout.contentHeight() - 1, 10).end, count);
        EXPECT_THROW((void)layout.tile(count), std::out_of_range);
      }
    }
  }
}

TEST(TileLayout, EvenRowsFollowAChangeAfterTheWholeListWasAsked) {
  TileLayout layout(TileLayoutStyle::grid);
  layout.setColumns(2);
  layout.setWidth(widthFor(2));
  layout.setItems(std::vector<double>(3, 1.0));
  EXPECT_EQ(layout.tiles().size(), 3u);
  layout.setWidth(widthFor(2) + 200);
  layout.setItems(std::vector<double>(5, 1.0));
  const auto& tiles = layout.tiles();
  ASSERT_EQ(tiles.size(), 5u);
  // The width is now 401, and (401 - 1) / 2 = 200; a list kept from the first read would still say
  // 100.
  EXPECT_EQ(tiles[4].width, 200);
  EXPECT_EQ(tiles[4], layout.tile(4));
}

TEST(TileLayout, EmptyListingHasNoHeightAndNoRange) {
  TileLayout layout(TileLayoutStyle::grid);
  layout.setWidth(500);
  // A height reckoned as rows times step less one gap would be -1 with no rows, so the empty
  // listing must still come out as 0.
  EXPECT_EQ(layout.contentHeight(), 0);
  EXPECT_TRUE(layout.visibleRange(0, 1000).empty());
}

TEST(GalleryLayoutChoices, ColumnsAndOptions) {
  // An explicit 0 or -3 becomes 1, and 4 is kept as it is. With no count chosen, the automatic
  // size and the width are used, here giving 6 columns.
  EXPECT_EQ(resolvedColumns(0, AutomaticColumnSize::medium, 1000), 1);
  EXPECT_EQ(resolvedColumns(-3, AutomaticColumnSize::medium, 1000), 1);
  EXPECT_EQ(resolvedColumns(4, AutomaticColumnSize::medium, 1000), 4);
  EXPECT_EQ(resolvedColumns(std::nullopt, AutomaticColumnSize::medium, 1000), 6);
  TileLayout layout(TileLayoutStyle::grid);
  EXPECT_FALSE(layout.setColumns(0));  // already one column
  EXPECT_EQ(layout.columns(), 1);

  EXPECT_EQ(columnCountOptions(DeviceClass::mobile), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(columnCountOptions(DeviceClass::tablet), (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(columnCountOptions(DeviceClass::desktop), (std::vector<int>{3, 4, 5, 6}));

  const auto& en = lookupAppLocalizations("en");
  EXPECT_EQ(automaticColumnSizeLabel(en, AutomaticColumnSize::small), "Automatic small");
  EXPECT_EQ(automaticColumnSizeLabel(en, AutomaticColumnSize::mediumLarge), "Automatic medium-large");
  // List mode wins over the grid style, so masonry is ignored here. In grid mode, masonryMixed
  // leads to the quilted mixed style and not to masonry.
  EXPECT_EQ(tileLayoutStyleFor(CollectionViewMode::list, GridLayoutStyle::masonry), TileLayoutStyle::list);
  EXPECT_EQ(tileLayoutStyleFor(CollectionViewMode::grid, GridLayoutStyle::masonryMixed), TileLayoutStyle::quiltedMixed);
}

}  // namespace
}  // namespace lumarex
