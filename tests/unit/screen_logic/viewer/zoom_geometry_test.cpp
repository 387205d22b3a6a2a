/*
 * Exercises the pure arithmetic behind the zoomable surface, without a model or a clock. Most
 * tests first build a geometry from viewport, aspect ratio, pixel size and device pixel ratio,
 * then pass it with a transform to the functions for clamping, presets and edges. A transform maps
 * a content coordinate x to x·s + tx on screen, and scale 1 is the picture fitted into the
 * viewport. Expected values are written as the fractions they come from, so a changed rule shows
 * up as a changed formula.
 */
#include "screen_logic/viewer/zoom_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace lumarex {
namespace {

constexpr ViewerSize kViewport{1000, 600};

TEST(ZoomGeometry, ScalesFollowThePixelSizeWhenKnown) {
  struct Case {
    const char* name;
    ViewerSize viewport;
    double aspectRatio;
    std::optional<ViewerSize> pixels;
    double devicePixelRatio;
    ViewerRect rect;
    double cover;
    double actual;
    double minScale;
    double maxScale;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // At ratio 1.5 the 600 high viewport fits a 900 wide picture, leaving 50 on each side. Cover is
  // then 1000/900, and the actual scale is pixel width over fitted width and device pixel ratio:
  // 3000/900/2 for the third case. The range 1 to 5 widens just as far as the actual scale needs,
  // up to 10 for 9000 pixels and down to 1/3 for 300.
  const std::vector<Case> cases{
      {"large picture", kViewport, 1.5, ViewerSize{3000, 2000}, 1, {50, 0, 900, 600}, 1000.0 / 900, 3000.0 / 900, 1, 5},
      {"very large picture", kViewport, 1.5, ViewerSize{9000, 6000}, 1, {50, 0, 900, 600}, 1000.0 / 900, 10, 1, 10},
      {"device pixels", kViewport, 1.5, ViewerSize{3000, 2000}, 2, {50, 0, 900, 600}, 1000.0 / 900, 1500.0 / 900, 1, 5},
      {"unknown pixel size: actual is cover",
       kViewport,
       1.5,
       std::nullopt,
       1,
       {50, 0, 900, 600},
       1000.0 / 900,
       1000.0 / 900,
       1,
       5},
      {"small picture zooms out to one-to-one",
       kViewport,
       1.5,
       ViewerSize{300, 200},
       1,
       {50, 0, 900, 600},
       1000.0 / 900,
       1.0 / 3,
       1.0 / 3,
       5},
      {"ratio from the pixel size",
       kViewport,
       0,
       ViewerSize{200, 400},
       1,
       {350, 0, 300, 600},
       1000.0 / 300,
       2.0 / 3,
       2.0 / 3,
       5},
      {"no ratio at all is square",
       kViewport,
       0,
       std::nullopt,
       1,
       {200, 0, 600, 600},
       1000.0 / 600,
       1000.0 / 600,
       1,
       5},
      {"a ratio that is not a number is square",
       kViewport,
       nan,
       std::nullopt,
       1,
       {200, 0, 600, 600},
       1000.0 / 600,
       1000.0 / 600,
       1,
       5},
      {"tall picture", kViewport, 0.5, std::nullopt, 1, {350, 0, 300, 600}, 1000.0 / 300, 1000.0 / 300, 1, 5},
      {"zero viewport", ViewerSize{0, 600}, 1.5, ViewerSize{3000, 2000}, 1, {}, 1, 1, 1, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto g = surfaceGeometry(c.viewport, c.aspectRatio, c.pixels, c.devicePixelRatio);
    EXPECT_EQ(g.rect, c.rect);
    EXPECT_NEAR(g.cover, c.cover, 1e-9);
    EXPECT_NEAR(g.actual, c.actual, 1e-9);
    EXPECT_NEAR(g.minScale, c.minScale, 1e-9);
    EXPECT_NEAR(g.maxScale, c.maxScale, 1e-9);
  }
}

TEST(ZoomGeometry, ClampCentresFittingAxesAndClosesGaps) {
  const auto g = surfaceGeometry(kViewport, 1.5, std::nullopt, 1);  // rect 50,0 900×600
  struct Case {
    const char* name;
    ZoomableMediaSurfaceTransform in;
    bool pannable;
    std::optional<ZoomableMediaSurfaceTransform> out;
  };
  // At scale 2 the left edge lies at 50·2 + tx, so tx 100 leaves a gap of 200 and becomes -100.
  // The bottom lies at 600·2 - 700 = 500, which is 100 short, so ty becomes -600. At 1.05 the
  // width of 945 still fits and is centred: 27.5 - 52.5 = -25. An empty result means that the
  // transform can stay as it is.
  const std::vector<Case> cases{
      {"identity is already centred", {1, 0, 0}, true, std::nullopt},
      {"gap at the left edge", {2, 100, 0}, true, ZoomableMediaSurfaceTransform{2, -100, 0}},
      {"gap at the bottom edge", {2, -500, -700}, true, ZoomableMediaSurfaceTransform{2, -500, -600}},
      {"pannable axes left alone", {2, 100, 0}, false, std::nullopt},
      {"fitting axis centred, the other free", {1.05, 0, 20}, false, ZoomableMediaSurfaceTransform{1.05, -25, 20}},
      {"zoomed out below one is centred", {0.5, 0, 0}, true, ZoomableMediaSurfaceTransform{0.5, 250, 150}},
      {"under half a pixel is no change", {2, -100.4, -0.4}, true, std::nullopt},
      {"zero scale", {0, 10, 10}, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clampedTransform(g, c.in, c.pannable), c.out);
  }
  EXPECT_EQ(clampedTransform(surfaceGeometry({0, 600}, 1.5, std::nullopt, 1), {2, 100, 0}), std::nullopt);
}

TEST(ZoomGeometry, PresetDetectionTriesTheCurrentPresetFirst) {
  // A picture with the viewport's proportions: fill and contain coincide.
  const auto same = surfaceGeometry(kViewport, 1000.0 / 600, ViewerSize{2000, 1200}, 1);
  EXPECT_EQ(detectPresetForCurrentScale(1, ZoomPreset::fill, same), ZoomPreset::fill);
  EXPECT_EQ(detectPresetForCurrentScale(1, ZoomPreset::contain, same), ZoomPreset::contain);
  const auto g = surfaceGeometry(kViewport, 1.5, ViewerSize{3000, 2000}, 1);
  // The tolerance is 2 % of each preset's scale: 1.019 still matches contain at 1, while 1.03 lies
  // between contain and fill, whose range starts near 1.089.
  EXPECT_EQ(detectPresetForCurrentScale(1.019, ZoomPreset::actualSize, g), ZoomPreset::contain);
  EXPECT_EQ(detectPresetForCurrentScale(1.03, ZoomPreset::contain, g), std::nullopt);
  EXPECT_EQ(detectPresetForCurrentScale(1.10, ZoomPreset::contain, g), ZoomPreset::fill);
  // 2 % of the actual scale 3.33 is 0.067.
  EXPECT_EQ(detectPresetForCurrentScale(3.39, ZoomPreset::contain, g), ZoomPreset::actualSize);
  EXPECT_EQ(detectPresetForCurrentScale(3.41, ZoomPreset::contain, g), std::nullopt);
  EXPECT_EQ(nextPreset(std::nullopt), ZoomPreset::contain);
  EXPECT_EQ(nextPreset(ZoomPreset::contain), ZoomPreset::fill);
  EXPECT_EQ(nextPreset(ZoomPreset::fill), ZoomPreset::actualSize);
  EXPECT_EQ(nextPreset(ZoomPreset::actualSize), ZoomPreset::contain);
}

TEST(ZoomGeometry, ActualSizeKeepsTheTappedPointAsFarAsTheEdgesAllow) {
  const auto g = surfaceGeometry(kViewport, 1.5, ViewerSize{3000, 2000}, 1);
  const auto identity = ZoomableMediaSurfaceTransform::identity();
  // The tapped point is the fixed point of the zoom, so the same content coordinate must be under
  // it afterwards.
  const auto inside = matrixForPreset(ZoomPreset::actualSize, g, identity, {700, 300});
  EXPECT_NEAR(inside.s, 3000.0 / 900, 1e-9);
  EXPECT_NEAR(inside.toContent({700, 300}).x, 700, 1e-9);
  EXPECT_NEAR(inside.toContent({700, 300}).y, 300, 1e-9);
  // A tap in the letterbox beside the picture zooms to the picture's edge.
  const auto edge = matrixForPreset(ZoomPreset::actualSize, g, identity, {10, 0});
  // Keeping x = 10 fixed would put the picture's left edge at about 143, so the clamp moves it to
  // 0, which is tx = -50·s.
  EXPECT_NEAR(edge.tx, -50 * edge.s, 1e-9);
  EXPECT_NEAR(edge.ty, 0, 1e-9);
  // Fill ignores the tap and zooms about the viewport's centre.
  const auto fill = matrixForPreset(ZoomPreset::fill, g, identity, {10, 0});
  EXPECT_NEAR(fill.toContent({500, 300}).x, 500, 1e-9);
  EXPECT_NEAR(fill.toContent({500, 300}).y, 300, 1e-9);
  EXPECT_EQ(matrixForPreset(ZoomPreset::contain, g, fill, {10, 0}), identity);
}

TEST(ZoomGeometry, EdgesAllowTwentyPixelsOfSlack) {
  const auto g = surfaceGeometry(kViewport, 1.5, std::nullopt, 1);  // left 50, right 950
  // At scale 2 the content's left edge is at the viewport's edge for tx = -100.
  EXPECT_TRUE(isAtHorizontalEdge(g, {2, -120, 0}, 1));
  // The left edge is at 2·50 - 121 = -21, one pixel beyond the slack. Direction 1 asks about the
  // left edge and -1 about the right.
  EXPECT_FALSE(isAtHorizontalEdge(g, {2, -121, 0}, 1));
  EXPECT_FALSE(isAtHorizontalEdge(g, {2, -120, 0}, -1));
  // Right edge: 1000 − 950·2 = −900.
  EXPECT_TRUE(isAtHorizontalEdge(g, {2, -880, 0}, -1));
  EXPECT_FALSE(isAtHorizontalEdge(g, {2, -879, 0}, -1));
  EXPECT_TRUE(isAtHorizontalEdge(g, {1.1, -30, 0}, -1)) << "content narrower than the viewport";
  EXPECT_TRUE(isAtTopEdge(g, {2, -500, -20}));
  EXPECT_FALSE(isAtTopEdge(g, {2, -500, -21}));
  const auto zero = surfaceGeometry({1000, 0}, 1.5, std::nullopt, 1);
  EXPECT_FALSE(isAtHorizontalEdge(zero, {2, 0, 0}, 1));
  EXPECT_FALSE(isAtTopEdge(zero, {2, 0, 0}));
}

TEST(ZoomGeometry, PullDownThresholdAndGlideConstants) {
  // A sixth of the height gives 100 at 600 but would give 50 at 300, where the threshold is 80.
  EXPECT_EQ(dismissThreshold(300), 80);
  EXPECT_EQ(dismissThreshold(600), 100);
  // A glide covers the velocity divided by 11.21282, about 89.2 px at 1000 px/s, and the sign of
  // the velocity sets its direction but not its duration.
  EXPECT_NEAR(glideTarget(10, 1000), 10 + 1000 / 11.21282, 1e-3);
  EXPECT_NEAR(glideTarget(10, -1000), 10 - 1000 / 11.21282, 1e-3);
  EXPECT_EQ(glideDurationMs(1000), 291);
  EXPECT_EQ(glideDurationMs(-1000), 291);
  EXPECT_EQ(glideDurationMs(50), 102);
}

}  // namespace
}  // namespace lumarex
