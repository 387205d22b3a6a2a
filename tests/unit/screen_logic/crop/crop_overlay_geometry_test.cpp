/*
 * Checks the geometry behind the crop overlay. CropOverlayLayout::fit scales a picture into an
 * area, and onScreen carries a picture rectangle through that scale and offset. cropGrabAt is
 * tested apart from the layout, on plain rectangles and points.
 */
#include "screen_logic/crop/crop_overlay_geometry.hpp"

#include <gtest/gtest.h>

namespace lumarex {
namespace {

TEST(CropOverlayLayout, FitsThePictureWholeAndCentred) {
  const auto wide = CropOverlayLayout::fit({4000, 3000}, 800, 400);
  // The height limits the scale: 400 / 3000 is less than 800 / 4000, so about 133.3 stays free on
  // each side.
  EXPECT_DOUBLE_EQ(wide.scale, 400.0 / 3000);
  EXPECT_DOUBLE_EQ(wide.fittedWidth, 400.0 * 4 / 3);
  EXPECT_DOUBLE_EQ(wide.offsetX, (800 - 400.0 * 4 / 3) / 2);
  EXPECT_DOUBLE_EQ(wide.offsetY, 0);
  const CropRect whole = wide.onScreen({0, 0, 4000, 3000});
  EXPECT_NEAR(whole.left, wide.offsetX, 1e-9);
  EXPECT_NEAR(whole.top, 0, 1e-9);
  EXPECT_NEAR(whole.width, wide.fittedWidth, 1e-9);
  EXPECT_NEAR(whole.height, 400, 1e-9);

  const auto none = CropOverlayLayout::fit({4000, 3000}, 0, 400);
  EXPECT_DOUBLE_EQ(none.fittedWidth, 0);
  EXPECT_DOUBLE_EQ(none.scale, 0);
}

TEST(CropGrabAt, PicksTheNearestCornerElseMovesInside) {
  const CropRect r{100, 100, 200, 100};
  // Corners reach 28 px inclusive and win over a move. The top edge counts as inside, the right
  // edge does not.
  struct Case {
    const char* what;
    double x, y;
    CropGrab expected;
  } cases[] = {
      {"on the top-left corner", 101, 99, {CropHandle::topLeft, false}},
      {"28 px from the bottom-right corner", 300 + 28, 200, {CropHandle::bottomRight, false}},
      {"just past 28 px outside", 300 + 28.5, 200, {std::nullopt, false}},
      {"inside, far from every corner", 200, 150, {std::nullopt, true}},
      {"inside, 29 px from the top-left corner", 129, 100, {std::nullopt, true}},
      {"outside, away from the corners", 50, 150, {std::nullopt, false}},
      {"the right edge is outside", 300, 150, {std::nullopt, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cropGrabAt(r, c.x, c.y), c.expected);
  }
  // On a tiny rectangle every corner is in reach; a tie goes to the later.
  const CropRect tiny{0, 0, 10, 10};
  // (5, 5) is equally far from all four corners, (0, 5) from the two left ones.
  EXPECT_EQ(cropGrabAt(tiny, 5, 5).handle, CropHandle::bottomRight);
  EXPECT_EQ(cropGrabAt(tiny, 0, 5).handle, CropHandle::bottomLeft);
}

}  // namespace
}  // namespace lumarex
