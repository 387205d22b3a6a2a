/*
 * Drives the part of a picture that a wallpaper shows. cover builds the starting view at zoom 1,
 * and zoomedTo and pannedBy return new viewports, leaving the old one as it was. Each result is
 * held inside the picture, and toChoice turns the view into whole pixels.
 */
#include "screen_logic/crop/wallpaper_viewport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumarex {
namespace {

TEST(WallpaperViewport, CoverStartsWithTheLargestScreenShapedView) {
  // The portrait screen is turned to suit the landscape picture. 6000 * 1080 / 1920 is 3375, the
  // spare 625 is split into 312.5 above and below, and the largest zoom is 6000 / 1920.
  const auto viewport = WallpaperViewport::cover({6000, 4000}, 1080, 1920);
  const CropRect view = viewport.view();
  EXPECT_DOUBLE_EQ(view.left, 0);
  EXPECT_DOUBLE_EQ(view.top, 312.5);
  EXPECT_DOUBLE_EQ(view.width, 6000);
  EXPECT_DOUBLE_EQ(view.height, 3375);
  EXPECT_DOUBLE_EQ(viewport.maxZoom(), 3.125);
  EXPECT_TRUE(viewport.canZoom());
  EXPECT_EQ(viewport.toChoice(), (WallpaperCropChoice{0, 313, 6000, 3375}));
}

TEST(WallpaperViewport, NarrowPictureCannotZoom) {
  const auto viewport = WallpaperViewport::cover({1000, 800}, 1080, 1920);
  // 1000 / 1920 is below 1, so the limit is raised to 1.
  EXPECT_DOUBLE_EQ(viewport.maxZoom(), 1);
  EXPECT_FALSE(viewport.canZoom());
  EXPECT_EQ(viewport.zoomedTo(3).zoom(), 1);
  EXPECT_EQ(viewport.zoomedTo(3).view(), viewport.view());
}

TEST(WallpaperViewport, SameShapeCoversAllAndDoesNotPanAtZoomOne) {
  const auto viewport = WallpaperViewport::cover({3840, 2160}, 1080, 1920);
  EXPECT_EQ(viewport.view(), (CropRect{0, 0, 3840, 2160}));
  EXPECT_EQ(viewport.pannedBy(100, -50).view(), viewport.view());
}

TEST(WallpaperViewport, ZoomStaysWithinOneToMaxAndKeepsTheFocus) {
  const auto start = WallpaperViewport::cover({16000, 9000}, 1080, 1920);
  // 16000 / 1920 is about 8.3, held at 4.
  EXPECT_DOUBLE_EQ(start.maxZoom(), 4);
  EXPECT_DOUBLE_EQ(start.zoomedTo(10).zoom(), 4);
  EXPECT_DOUBLE_EQ(start.zoomedTo(0.2).zoom(), 1);
  EXPECT_DOUBLE_EQ(start.zoomedTo(std::numeric_limits<double>::quiet_NaN()).zoom(), 1);
  // Infinity falls back to 1, not to the maximum.
  EXPECT_DOUBLE_EQ(start.zoomedTo(std::numeric_limits<double>::infinity()).zoom(), 1);

  // The picture point under the focus stays under it.
  const FramePoint focus{0.25, 0.75};
  // The view halves to 8000 by 4500, so its left becomes 0.25 * (16000 - 8000) = 2000.
  const auto zoomed = start.zoomedTo(2, focus);
  const auto pointAt = [&](const WallpaperViewport& v) {
    const CropRect r = v.view();
    return std::pair{r.left + focus.x * r.width, r.top + focus.y * r.height};
  };
  EXPECT_NEAR(pointAt(zoomed).first, pointAt(start).first, 1e-9);
  EXPECT_NEAR(pointAt(zoomed).second, pointAt(start).second, 1e-9);
  EXPECT_DOUBLE_EQ(zoomed.view().width, 8000);

  // An edge stops the focus rule: zooming out from a corner stays inside.
  const auto corner = zoomed.pannedBy(-1e6, -1e6).zoomedTo(1, {0.9, 0.9});
  // At zoom 1 the view is the whole picture, so only (0, 0) fits.
  EXPECT_EQ(corner.view(), start.view());
}

TEST(WallpaperViewport, PanningStaysInside) {
  const auto zoomed = WallpaperViewport::cover({6000, 4000}, 1080, 1920).zoomedTo(2);
  const CropRect far = zoomed.pannedBy(1e6, 1e6).view();
  EXPECT_DOUBLE_EQ(far.left + far.width, 6000);
  EXPECT_DOUBLE_EQ(far.top + far.height, 4000);
}

TEST(WallpaperViewport, ScreenSideBelowOneTakesThePictureShape) {
  const auto viewport = WallpaperViewport::cover({3000, 2000}, 0, 0);
  EXPECT_DOUBLE_EQ(viewport.aspect(), 1.5);
  EXPECT_DOUBLE_EQ(viewport.maxZoom(), 4);
}

TEST(WallpaperViewport, WheelDownZoomsOut) {
  EXPECT_LT(WallpaperViewport::zoomAfterScroll(2, 40), 2);
  EXPECT_GT(WallpaperViewport::zoomAfterScroll(2, -40), 2);
  // The result, about 0.74, is below 1: the range is applied by zoomedTo, not here.
  EXPECT_DOUBLE_EQ(WallpaperViewport::zoomAfterScroll(2, 400), 2 * std::exp(-1.0));
}

}  // namespace
}  // namespace lumarex
