/*
 * Pins the size arithmetic for image tiles and the viewer: the side of a thumbnail, the one axis a
 * decode is limited on, and the viewer's upper limit, with unbounded, zero and NaN boxes among the
 * inputs.
 */
#include <gtest/gtest.h>

#include <limits>

#include "ui/widgets/local_image_views.hpp"

namespace lumarex::ui {
namespace {

constexpr double kUnbounded = std::numeric_limits<double>::infinity();

TEST(LocalImageSizes, TileSidesFollowTheBoxAndTheScreen) {
  // 150 × 2 = 300 pixels is rounded up to 320.
  EXPECT_EQ(resolveThumbnailSide(150, 150, 2), 320);
  EXPECT_EQ(resolveThumbnailSide(kUnbounded, kUnbounded, 2), 384);
  EXPECT_EQ(resolveThumbnailSide(0, 0, 1), 192);
  // An unbounded side is ignored in favour of the bounded one.
  EXPECT_EQ(resolveThumbnailSide(kUnbounded, 90, 1), 96);
  EXPECT_EQ(resolveThumbnailSide(std::nan(""), 120, 1), 128);
  EXPECT_EQ(resolveThumbnailSide(2000, 100, 1), 512);
}

TEST(LocalImageSizes, DecodeHintsFollowTheLongerSideOfTheBox) {
  EXPECT_EQ(resolveDecodeHint(100, 200, 128), (DecodeBox{0, 128}));
  // A tie goes to the width.
  EXPECT_EQ(resolveDecodeHint(100, 100, 128), (DecodeBox{128, 0}));
  EXPECT_EQ(resolveDecodeHint(kUnbounded, 200, 128), (DecodeBox{0, 128}));
  EXPECT_EQ(resolveDecodeHint(kUnbounded, kUnbounded, 128), (DecodeBox{128, 0}));
}

TEST(LocalImageSizes, TheViewerDecodesWithinThreeScreensAndAtLeast8192) {
  // 3 × 2560 = 7680 lies under the floor of 8192; at scale 2 it is 15360.
  EXPECT_EQ(viewerDecodeCap(2560, 1440, 1), 8192);
  EXPECT_EQ(viewerDecodeCap(2560, 1440, 2), 15360);
  EXPECT_EQ(viewerDecodeCap(1440, 2560, 1.25), 9600);
}

}  // namespace
}  // namespace lumarex::ui
