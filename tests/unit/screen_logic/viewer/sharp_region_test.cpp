#include "screen_logic/viewer/sharp_region.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace lumarex {
namespace {

// A 6000 × 4000 picture in a 1600 × 1000 page: fitted into 1500 × 1000 at
// (50, 0), a quarter of a picture pixel per page point.
constexpr ViewerSize kPage{1600, 1000};
constexpr ViewerSize kPixels{6000, 4000};
const ViewerRect kPicture = containedContentRect(kPixels, kPage);

// Zoomed by `s` about the page's centre.
ZoomableMediaSurfaceTransform zoomedAboutCentre(double s) {
  return {s, kPage.width / 2 * (1 - s), kPage.height / 2 * (1 - s)};
}

TEST(SharpRegion, DecodesTheVisiblePartAtTheScaleTheScreenNeeds) {
  struct Case {
    const char* name;
    ZoomableMediaSurfaceTransform transform;
    double displayWidth;
    double devicePixelRatio;
    std::optional<SharpRegionRequest> expected;
  };
  const std::vector<Case> cases{
      // The display image (1500 wide) already covers every screen pixel.
      {"fitted", {}, 1500, 1, std::nullopt},
      {"just above fitted, within tolerance", zoomedAboutCentre(1.04), 1500, 1, std::nullopt},
      // A display image decoded at the picture's own size needs no region.
      {"display at full size", zoomedAboutCentre(4), 6000, 1, std::nullopt},
      // One screen pixel per picture pixel: the middle 1600 × 1000 pixels.
      {"one to one", zoomedAboutCentre(4), 1500, 1, SharpRegionRequest{{2200, 1500, 1600, 1000}, 1600, 1000}},
      // Halfway there: twice the area, at half the scale.
      {"half way", zoomedAboutCentre(2), 1500, 1, SharpRegionRequest{{1400, 1000, 3200, 2000}, 1600, 1000}},
      // Beyond one to one the picture's own pixels are the most there is.
      {"past one to one", zoomedAboutCentre(8), 1500, 1, SharpRegionRequest{{2600, 1750, 800, 500}, 800, 500}},
      // Two device pixels per point reach one to one at half the zoom.
      {"device pixel ratio 2", zoomedAboutCentre(2), 3000, 2, SharpRegionRequest{{1400, 1000, 3200, 2000}, 3200, 2000}},
      // Panned to the left edge: the margin beside the picture is cut off.
      {"left edge", {4, 0, -1500}, 1500, 1, SharpRegionRequest{{0, 1500, 1400, 1000}, 1400, 1000}},
      // Panned wholly off the picture.
      {"off the picture", {4, 9000, 0}, 1500, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sharpRegionFor(c.transform, kPage, kPicture, kPixels, c.displayWidth, c.devicePixelRatio), c.expected);
  }
}

TEST(SharpRegion, UnknownSizesAskForNothing) {
  const auto zoomed = zoomedAboutCentre(4);
  EXPECT_EQ(sharpRegionFor(zoomed, {}, kPicture, kPixels, 1500, 1), std::nullopt);
  EXPECT_EQ(sharpRegionFor(zoomed, kPage, {}, kPixels, 1500, 1), std::nullopt);
  EXPECT_EQ(sharpRegionFor(zoomed, kPage, kPicture, {}, 1500, 1), std::nullopt);
  EXPECT_EQ(sharpRegionFor(zoomed, kPage, kPicture, kPixels, 0, 1), std::nullopt);
  EXPECT_EQ(sharpRegionFor({0, 0, 0}, kPage, kPicture, kPixels, 1500, 1), std::nullopt);
}

}  // namespace
}  // namespace lumarex
