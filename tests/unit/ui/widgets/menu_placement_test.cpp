#include "ui/widgets/menu_placement.hpp"

#include <gtest/gtest.h>

namespace lumarex::ui {
namespace {

struct PlacementCase {
  const char* what;
  MenuRect anchor;
  double menuHeight;
  double expectY;
  double expectMaxHeight;
};

// An overlay of 800 × 720 with margins of 8 on every side.
TEST(MenuPlacementTest, VerticalPositionAndHeightLimit) {
  const PlacementCase cases[] = {
      {"fits below", {100, 100, 300, 132}, 200, 136, 420},
      // 200 px above the bottom margin: 196 below, 524 above.
      {"opens above when only that has room", {100, 480, 300, 512}, 300, 176, 420},
      // Room neither above (96) nor below (196); more below: stays below.
      {"stays below when more room below", {100, 100, 300, 512}, 300, 516, 196},
      // Room neither way and more above: above, even if it overflows.
      {"goes above when more room above", {100, 500, 300, 600}, 600, -104, 420},
      {"menu exactly the space below", {100, 100, 300, 132}, 576, 136, 420},
      {"cap of 420 on a tall window", {100, 8, 300, 40}, 420, 44, 420},
  };
  for (const auto& c : cases) {
    MenuPlacement p{c.anchor, 240, {}, 420, TextDirection::ltr};
    const auto constraints = p.constraintsForChild(800, 720);
    EXPECT_DOUBLE_EQ(constraints.maxHeight, c.expectMaxHeight) << c.what;
    EXPECT_DOUBLE_EQ(p.positionForChild(800, 720, 240, c.menuHeight).y, c.expectY) << c.what;
  }
}

TEST(MenuPlacementTest, HorizontalPositionIsClampedToTheMargins) {
  struct Case {
    const char* what;
    MenuRect anchor;
    TextDirection direction;
    double expectX;
  } cases[] = {
      {"left-to-right starts at the field", {100, 100, 300, 132}, TextDirection::ltr, 100},
      {"right-to-left ends at the field", {100, 100, 300, 132}, TextDirection::rtl, 60},
      {"kept inside the right margin", {700, 100, 790, 132}, TextDirection::ltr, 552},
      {"kept inside the left margin", {0, 100, 100, 132}, TextDirection::rtl, 8},
  };
  for (const auto& c : cases) {
    MenuPlacement p{c.anchor, 240, {}, 420, c.direction};
    EXPECT_DOUBLE_EQ(p.positionForChild(800, 720, 240, 100).x, c.expectX) << c.what;
  }
}

TEST(MenuPlacementTest, WidthIsTheMenuWidthWithinTheMargins) {
  MenuPlacement p{{10, 10, 50, 42}, 240, {}, 420, TextDirection::ltr};
  EXPECT_DOUBLE_EQ(p.constraintsForChild(800, 600).width, 240);
  EXPECT_DOUBLE_EQ(p.constraintsForChild(200, 600).width, 184);
  EXPECT_DOUBLE_EQ(p.constraintsForChild(10, 600).width, 0);
  // No room at all in a tiny overlay: the height limit is 0, not negative.
  EXPECT_DOUBLE_EQ(p.constraintsForChild(800, 20).maxHeight, 0);
}

TEST(MenuPlacementTest, RelayoutOnlyWhenAnInputDiffers) {
  const MenuPlacement base{{10, 10, 50, 42}, 240, {}, 420, TextDirection::ltr};
  MenuPlacement same = base;
  same.heightLimit = 300;  // not among the inputs that move the menu
  EXPECT_FALSE(same.shouldRelayout(base));
  MenuPlacement moved = base;
  moved.anchor.top = 11;
  EXPECT_TRUE(moved.shouldRelayout(base));
  MenuPlacement wider = base;
  wider.menuWidth = 260;
  EXPECT_TRUE(wider.shouldRelayout(base));
  MenuPlacement margins = base;
  margins.margins.left = 0;
  EXPECT_TRUE(margins.shouldRelayout(base));
  MenuPlacement mirrored = base;
  mirrored.direction = TextDirection::rtl;
  EXPECT_TRUE(mirrored.shouldRelayout(base));
}

}  // namespace
}  // namespace lumarex::ui
