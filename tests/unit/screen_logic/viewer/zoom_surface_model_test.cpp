/*
 * Drives the surface model directly with finished gestures, without raw pointer events, and checks
 * its transform, presets, pull-down, edge hand-off and callbacks. A gesture is a start with a
 * pointer kind, updates carrying scale, focal point, movement and pointer count, and an end with a
 * release velocity. Animations move on only when the model is told the time, so tests run frames
 * before they read a settled state. Events and pull-down progress are recorded in order, which
 * lets tests check both what was reported and when. After a pinch to 2 about the centre the
 * transform is {2, -500, -300}, the starting point of many cases.
 */
#include "screen_logic/viewer/zoom_surface_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace lumarex {
namespace {

constexpr ViewerSize kViewport{1000, 600};
constexpr ViewerPoint kCentre{500, 300};

// One surface on a 1000 × 600 viewport with every callback recorded.
struct Surface {
  // Leaving out the previous or dismiss callback is how a test says that there is no earlier page
  // or that the page can't be pulled down. The callbacks capture this, so a surface must not be
  // moved after construction.
  explicit Surface(double aspectRatio = 1.5, std::optional<ViewerSize> pixels = std::nullopt, bool hasPrevious = true,
                   bool dismissable = true) {
    ZoomSurfaceCallbacks callbacks;
    callbacks.onTap = [this] { events.push_back("tap"); };
    callbacks.onInteractionStart = [this] { events.push_back("start"); };
    callbacks.onInteractionEnd = [this] { events.push_back("end"); };
    callbacks.onZoomChanged = [this](bool zoomed) { events.push_back(zoomed ? "zoomed" : "unzoomed"); };
    if (hasPrevious) callbacks.onZoomedEdgeSwipePrevious = [this] { events.push_back("previous"); };
    callbacks.onZoomedEdgeSwipeNext = [this] { events.push_back("next"); };
    callbacks.onDismissProgress = [this](double p) { progress.push_back(p); };
    if (dismissable) callbacks.onDismiss = [this] { events.push_back("dismiss"); };
    model.setCallbacks(std::move(callbacks));
    model.setContent(aspectRatio, pixels, "/pictures/a.jpg");
    model.setCurrent(true);
    model.setViewport(kViewport);
  }

  // Frames every 16 ms for `ms`, ending exactly `ms` later.
  void frames(double ms) {
    const double end = now + ms;
    while (now < end) {
      now = std::min(end, now + 16);
      model.advanceTo(now);
    }
  }

  // One gesture of one pointer from `from` through the given movements.
  void drag(PointerKind kind, const std::vector<ViewerPoint>& moves, ViewerPoint velocity = {},
            ViewerPoint from = kCentre) {
    model.gestureStart(kind);
    ViewerPoint focal = from;
    for (const auto& move : moves) {
      focal = {focal.x + move.x, focal.y + move.y};
      // Scale 1 and one pointer make this a plain drag. The focal point has to move along with the
      // movement, since the model receives both.
      model.gestureUpdate({1, focal, move, 1});
    }
    model.gestureEnd(velocity);
  }

  void steps(PointerKind kind, int count, ViewerPoint step, ViewerPoint velocity = {}) {
    drag(kind, std::vector<ViewerPoint>(count, step), velocity);
  }

  // A trackpad pinch to `scale` about `focal`, settled.
  void pinch(double scale, ViewerPoint focal = kCentre) {
    model.gestureStart(PointerKind::touchpad);
    // The scale is relative to the scale at the start of the gesture, so pinches multiply: 1/3
    // followed by 3.015 gives 1.005.
    model.gestureUpdate({scale, focal, {}, 2});
    model.gestureEnd({});
    // Lets any correction after the release finish, so that the next gesture starts from a resting
    // transform.
    frames(300);
  }

  bool saw(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
  int count(const std::string& event) const {
    return static_cast<int>(std::count(events.begin(), events.end(), event));
  }

  ZoomSurfaceModel model;
  std::vector<std::string> events;
  std::vector<double> progress;
  double now = 0;
};

void expectTransform(const ZoomableMediaSurfaceTransform& actual, const ZoomableMediaSurfaceTransform& expected) {
  EXPECT_NEAR(actual.s, expected.s, 1e-6);
  EXPECT_NEAR(actual.tx, expected.tx, 1e-6);
  EXPECT_NEAR(actual.ty, expected.ty, 1e-6);
}

TEST(ZoomSurfaceModel, DoubleTapCyclesThePresets) {
  Surface surface(1.5, ViewerSize{3000, 2000});
  surface.model.doubleTap({700, 300});
  surface.frames(220);
  EXPECT_EQ(surface.model.preset(), ZoomPreset::fill);
  EXPECT_NEAR(surface.model.transform().s, 1000.0 / 900, 1e-9);
  surface.model.doubleTap({700, 300});
  surface.frames(220);
  EXPECT_EQ(surface.model.preset(), ZoomPreset::actualSize);
  EXPECT_NEAR(surface.model.transform().s, 3000.0 / 900, 1e-9);
  surface.model.doubleTap({700, 300});
  surface.frames(220);
  EXPECT_EQ(surface.model.preset(), ZoomPreset::contain);
  expectTransform(surface.model.transform(), ZoomableMediaSurfaceTransform::identity());
  // Going from fill to actual size reports nothing, because the surface was already zoomed. Only
  // leaving and reaching the fitted state count.
  EXPECT_EQ(surface.events, (std::vector<std::string>{"zoomed", "unzoomed"}));
}

TEST(ZoomSurfaceModel, FillEqualToContainSkipsToActualSizeOnTheSecondDoubleTap) {
  Surface surface(1000.0 / 600, ViewerSize{2000, 1200});
  surface.model.doubleTap(kCentre);
  surface.frames(220);
  // Fill has scale 1 here, so the first double tap changes the preset but neither the transform
  // nor the zoomed state. Without remembering the preset, the second tap would choose fill again.
  EXPECT_EQ(surface.model.preset(), ZoomPreset::fill);
  expectTransform(surface.model.transform(), ZoomableMediaSurfaceTransform::identity());
  EXPECT_TRUE(surface.events.empty());
  surface.model.doubleTap(kCentre);
  surface.frames(220);
  EXPECT_EQ(surface.model.preset(), ZoomPreset::actualSize);
  EXPECT_NEAR(surface.model.transform().s, 2, 1e-9);
  EXPECT_EQ(surface.events, (std::vector<std::string>{"zoomed"}));
}

TEST(ZoomSurfaceModel, SmallPicturePinchesDownToOneToOneWithoutCountingAsZoomed) {
  Surface surface(1.5, ViewerSize{300, 200});
  surface.pinch(0.2);
  // The pinch to 0.2 stops at the smallest scale, 300/900 = 1/3, and the picture is centred:
  // 500·(1 - 1/3) = 333.3 and 300·(1 - 1/3) = 200.
  expectTransform(surface.model.transform(), {1.0 / 3, 1000.0 / 3, 200});
  EXPECT_FALSE(surface.model.zoomed());
  surface.pinch(3.015);  // back to 1.005
  EXPECT_NEAR(surface.model.transform().s, 1.005, 1e-9);
  EXPECT_FALSE(surface.model.zoomed());
  EXPECT_TRUE(std::none_of(surface.events.begin(), surface.events.end(),
                           [](const std::string& e) { return e == "zoomed" || e == "unzoomed"; }));
  // Ends at scale 0.6, which matches none of the presets at 1/3, 1 and 1.11, so the double tap
  // goes to contain.
  surface.pinch(0.6 / 1.005);
  surface.model.doubleTap(kCentre);
  surface.frames(220);
  EXPECT_EQ(surface.model.preset(), ZoomPreset::contain);
  expectTransform(surface.model.transform(), ZoomableMediaSurfaceTransform::identity());
}

TEST(ZoomSurfaceModel, MouseAndTrackpadDragsPanAndNeverPullDown) {
  for (const auto kind : {PointerKind::mouse, PointerKind::touchpad}) {
    Surface flat;
    // By distance and speed, 300 px at 3000 px/s, a finger would close the page with this drag.
    flat.steps(kind, 15, {0, 20}, {0, 3000});
    flat.frames(400);
    expectTransform(flat.model.transform(), ZoomableMediaSurfaceTransform::identity());
    EXPECT_EQ(flat.model.dismissOffset(), 0);
    EXPECT_FALSE(flat.saw("dismiss"));

    Surface zoomed;
    zoomed.pinch(2);  // {2, -500, -300}
    zoomed.steps(kind, 10, {0, 20});
    zoomed.frames(400);
    // Ten steps of 20 px move ty from -300 to -100, still short of the top edge at 0, so nothing
    // is clamped.
    expectTransform(zoomed.model.transform(), {2, -500, -100});
    EXPECT_EQ(zoomed.model.dismissOffset(), 0);
    EXPECT_TRUE(zoomed.progress.empty());
  }
}

TEST(ZoomSurfaceModel, TouchDragDecidesItsIntentAfterTenPixelsAndSixtyDegrees) {
  {
    Surface surface;
    surface.model.gestureStart(PointerKind::touch);
    surface.model.gestureUpdate({1, {500, 309}, {0, 9}, 1});
    EXPECT_EQ(surface.model.dragIntent(), DragIntent::undecided);
    EXPECT_EQ(surface.model.dismissOffset(), 0);
    // The second movement brings the total to 10 px, where the intent is decided. The offset
    // covers the whole way so far, 0.6·10 = 6, and not just the last pixel.
    surface.model.gestureUpdate({1, {500, 310}, {0, 1}, 1});
    EXPECT_EQ(surface.model.dragIntent(), DragIntent::dismiss);
    EXPECT_NEAR(surface.model.dismissOffset(), 6, 1e-9);
  }
  struct Case {
    double degrees;  // from the rightward horizontal, downwards positive
    DragIntent intent;
  };
  // A pull-down must be steeper than 60 degrees from the horizontal on either side, hence 61 to
  // 119, and must point downwards. The 20 px length is enough for the intent to be decided at
  // once.
  for (const auto& c : {Case{59, DragIntent::other}, Case{61, DragIntent::dismiss}, Case{90, DragIntent::dismiss},
                        Case{119, DragIntent::dismiss}, Case{121, DragIntent::other}, Case{-90, DragIntent::other},
                        Case{0, DragIntent::other}}) {
    SCOPED_TRACE(c.degrees);
    Surface surface;
    const double radians = c.degrees * std::numbers::pi / 180;
    const ViewerPoint move{20 * std::cos(radians), 20 * std::sin(radians)};
    surface.model.gestureStart(PointerKind::touch);
    surface.model.gestureUpdate({1, {500 + move.x, 300 + move.y}, move, 1});
    EXPECT_EQ(surface.model.dragIntent(), c.intent);
  }
  // A stylus pulls down like a finger; without onDismiss nothing pulls down.
  Surface stylus;
  stylus.steps(PointerKind::stylus, 1, {0, 100});
  stylus.frames(200);
  EXPECT_TRUE(stylus.saw("dismiss"));
  Surface closed(1.5, std::nullopt, true, false);
  closed.steps(PointerKind::touch, 1, {0, 100});
  EXPECT_EQ(closed.model.dismissOffset(), 0);
}

TEST(ZoomSurfaceModel, PullDownClosesAtTheThresholdOrAfterAFastFlick) {
  struct Case {
    double distance;
    double velocity;
    bool dismissed;
  };
  // A 600-high viewport: threshold 100.
  for (const auto& c : {Case{100, 0, true}, Case{99, 0, false}, Case{32, 700, true}, Case{31, 700, false},
                        Case{32, 699, false}, Case{150, -2000, true}}) {
    SCOPED_TRACE(::testing::Message() << c.distance << " px at " << c.velocity << " px/s");
    Surface surface;
    // Split in two so that the first 10 px settle the intent and the rest is pulled.
    surface.drag(PointerKind::touch, {{0, 10}, {0, c.distance - 10}}, {0, c.velocity});
    // Progress is the finger's distance over the threshold, capped at 1, and not the reduced
    // offset of the page.
    EXPECT_NEAR(surface.progress.back(), std::min(1.0, c.distance / 100), 1e-9);
    surface.frames(200);
    EXPECT_EQ(surface.saw("dismiss"), c.dismissed);
    if (c.dismissed) {
      // The dismiss callback comes last, after the interaction has ended and the page has slid out
      // by a full viewport height: 60 + 600 = 660 for a pull of 100 px.
      EXPECT_EQ(surface.events, (std::vector<std::string>{"start", "end", "dismiss"}));
      EXPECT_NEAR(surface.model.dismissOffset(), 0.6 * c.distance + 600, 1e-9);
      EXPECT_EQ(surface.progress.back(), 1);
    } else {
      EXPECT_EQ(surface.model.dismissOffset(), 0);
      EXPECT_EQ(surface.progress.back(), 0);
    }
  }
}

TEST(ZoomSurfaceModel, ASecondFingerSpringsBackAndEndsThePullDown) {
  Surface surface;
  surface.model.gestureStart(PointerKind::touch);
  surface.model.gestureUpdate({1, {500, 310}, {0, 10}, 1});
  surface.model.gestureUpdate({1, {500, 350}, {0, 40}, 1});
  EXPECT_NEAR(surface.model.dismissOffset(), 30, 1e-9);
  // The pointer count alone ends the pull-down, as neither finger has moved. The spring back
  // starts at time 0 and takes 180 ms.
  surface.model.gestureUpdate({1, {500, 350}, {}, 2});
  EXPECT_EQ(surface.model.dragIntent(), DragIntent::other);
  surface.model.advanceTo(179);
  EXPECT_GT(surface.model.dismissOffset(), 0);
  surface.model.advanceTo(180);
  EXPECT_EQ(surface.model.dismissOffset(), 0);
  // The model was advanced directly, so the surface's own clock has to catch up before it runs
  // frames again.
  surface.now = 180;
  surface.model.gestureUpdate({1, {500, 550}, {0, 200}, 1});
  surface.model.gestureEnd({0, 3000});
  surface.frames(300);
  EXPECT_EQ(surface.model.dismissOffset(), 0);
  EXPECT_FALSE(surface.saw("dismiss"));
}

TEST(ZoomSurfaceModel, ANewGestureFinishesASpringBackInsteadOfFreezingIt) {
  for (const auto kind : {PointerKind::mouse, PointerKind::touch}) {
    Surface surface;
    surface.drag(PointerKind::touch, {{0, 10}, {0, 40}});
    surface.frames(48);
    // Makes sure that the spring back is still under way after 48 of its 180 ms. Otherwise the new
    // gesture would have nothing to finish.
    ASSERT_GT(surface.model.dismissOffset(), 0);
    surface.model.gestureStart(kind);
    EXPECT_EQ(surface.model.dismissOffset(), 0);
    EXPECT_EQ(surface.progress.back(), 0);
    surface.model.gestureEnd({});
    surface.frames(300);
    EXPECT_EQ(surface.model.dismissOffset(), 0);
  }
}

TEST(ZoomSurfaceModel, ZoomedPictureOnlyPullsDownAtItsTop) {
  Surface below;
  below.pinch(2);  // content top 300 px above the viewport
  below.drag(PointerKind::touch, {{0, 10}, {0, 20}});
  EXPECT_EQ(below.model.dismissOffset(), 0);
  // The 30 px go into panning, from -300 to -270, because the picture's top is still out of view.
  EXPECT_NEAR(below.model.transform().ty, -270, 1e-9);

  Surface top;
  // Zooming about y = 0 leaves ty at 0, so the picture's top stays at the viewport's top.
  top.pinch(2, {500, 0});  // content top at the viewport's top
  top.model.gestureStart(PointerKind::touch);
  top.model.gestureUpdate({1, {500, 10}, {0, 10}, 1});
  top.model.gestureUpdate({1, {500, 30}, {0, 20}, 1});
  EXPECT_EQ(top.model.dragIntent(), DragIntent::dismiss);
  EXPECT_NEAR(top.model.dismissOffset(), 18, 1e-9);
  EXPECT_NEAR(top.model.transform().ty, 0, 1e-9) << "the page moves, not the picture";
}

TEST(ZoomSurfaceModel, ZoomedEdgeHandsOffAfterOneHundredFiftyPixels) {
  struct Case {
    bool hasPrevious;
    int steps;
    double step;
    int previous;
    int next;
  };
  // The drag must go beyond 150 px: 15 steps of 10 are not enough and 16 are, reported once.
  // Dragging the other way from the left edge gives tx -260, far from the right edge at -900, so
  // no next page is asked for.
  for (const auto& c :
       {Case{true, 15, 10, 0, 0}, Case{true, 16, 10, 1, 0}, Case{false, 16, 10, 0, 0}, Case{true, 16, -10, 0, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.steps << " × " << c.step);
    Surface surface(1.5, std::nullopt, c.hasPrevious);
    surface.pinch(2);                                // tx −500
    surface.steps(PointerKind::mouse, 40, {10, 0});  // to the left edge, tx −100
    surface.frames(300);
    // The setup must end exactly on the edge without a hand-off, or the counts below would include
    // movement from this first drag.
    ASSERT_NEAR(surface.model.transform().tx, -100, 1e-9);
    ASSERT_FALSE(surface.saw("previous"));
    surface.steps(PointerKind::mouse, c.steps, {c.step, 0});
    EXPECT_EQ(surface.count("previous"), c.previous);
    EXPECT_EQ(surface.count("next"), c.next);
  }
}

TEST(ZoomSurfaceModel, ResizeWhileZoomedKeepsTheCentrePointAndTheSizeOnScreen) {
  Surface surface;
  surface.pinch(3, {700, 200});
  const auto before = surface.model.geometry();
  const auto centre = surface.model.transform().toContent(kCentre);
  // The centre is kept as a fraction of the picture, since the fitted rectangle itself changes:
  // content x is 1900/3 = 633.3, so u is 583.3/900 = 0.648.
  const double u = (centre.x - before.rect.left) / before.rect.width;
  const double v = (centre.y - before.rect.top) / before.rect.height;
  const double onScreen = before.rect.width * surface.model.transform().s;

  surface.model.setViewport({1200, 800});
  surface.frames(100);
  const auto after = surface.model.geometry();
  const auto moved = surface.model.transform().toContent({600, 400});
  EXPECT_NEAR((moved.x - after.rect.left) / after.rect.width, u, 1e-9);
  EXPECT_NEAR((moved.y - after.rect.top) / after.rect.height, v, 1e-9);
  // The picture was 900·3 = 2700 wide on screen. The new fitted width is 1200, so the scale has to
  // drop to 2.25.
  EXPECT_NEAR(after.rect.width * surface.model.transform().s, onScreen, 1e-9);
  EXPECT_TRUE(surface.model.zoomed());
  EXPECT_EQ(surface.count("unzoomed"), 0);
}

TEST(ZoomSurfaceModel, ResizeThatLeavesLittleZoomReturnsToContain) {
  Surface surface;
  surface.pinch(1.2);
  surface.events.clear();
  surface.model.setViewport({1500, 900});  // 1.2 × 900 ÷ 1350 = 0.8
  expectTransform(surface.model.transform(), ZoomableMediaSurfaceTransform::identity());
  EXPECT_EQ(surface.model.preset(), ZoomPreset::contain);
  EXPECT_FALSE(surface.model.zoomed());
  EXPECT_TRUE(surface.events.empty()) << "reported after the frame";
  surface.frames(16);
  EXPECT_EQ(surface.events, (std::vector<std::string>{"unzoomed"}));
}

TEST(ZoomSurfaceModel, ZeroViewportDoesNothing) {
  Surface surface;
  surface.model.setViewport({0, 600});
  surface.model.doubleTap(kCentre);
  // Without a usable viewport the double tap must not start an animation, which would keep asking
  // for frames.
  EXPECT_FALSE(surface.model.needsFrames());
  surface.steps(PointerKind::mouse, 20, {20, 0});
  surface.frames(300);
  expectTransform(surface.model.transform(), ZoomableMediaSurfaceTransform::identity());
  EXPECT_FALSE(surface.saw("previous"));
  EXPECT_FALSE(surface.saw("next"));
}

TEST(ZoomSurfaceModel, FastReleaseGlidesOnlyAboveFiftyPixelsPerSecond) {
  struct Case {
    double velocity;
    double tx;
  };
  // The pinch and the drag leave tx at -510. A release at 1000 px/s adds about 89.2 px to the left
  // and ends near -599.2, while 49 px/s stays below the limit and adds nothing.
  for (const auto& c : {Case{-1000, -510 + glideTarget(0, -1000)}, Case{-49, -510}}) {
    SCOPED_TRACE(c.velocity);
    Surface surface;
    surface.pinch(2);
    surface.steps(PointerKind::mouse, 1, {-10, 0}, {c.velocity, 0});
    // Where the glide will end is known from its first frame.
    surface.frames(16);
    // Without a glide there is no target, so the current transform stands in and the same
    // comparison serves both cases.
    const auto target = surface.model.animationTarget().value_or(surface.model.transform());
    surface.frames(384);
    expectTransform(surface.model.transform(), {2, c.tx, -300});
    expectTransform(target, surface.model.transform());
    EXPECT_FALSE(surface.model.animationTarget());
  }
  // A pinch never glides.
  Surface surface;
  surface.pinch(2);
  surface.model.gestureStart(PointerKind::touchpad);
  surface.model.gestureUpdate({1.01, {490, 300}, {-10, 0}, 2});
  surface.model.gestureEnd({-1000, 0});
  surface.frames(400);
  // The movement is applied first, -500 - 10 = -510, then the zoom by 1.01 about x = 490, which
  // gives -520. The release velocity adds nothing.
  EXPECT_NEAR(surface.model.transform().tx, 490 + (-500 - 10 - 490) * 1.01, 1e-6);
}

TEST(ZoomSurfaceModel, LeavingThePageOrChangingTheContentResetsTheZoom) {
  Surface surface;
  surface.pinch(2);
  surface.events.clear();
  surface.model.setCurrent(false);
  expectTransform(surface.model.transform(), ZoomableMediaSurfaceTransform::identity());
  // Leaving the page reports the change at once, without waiting for a frame as a resize does.
  EXPECT_EQ(surface.events, (std::vector<std::string>{"unzoomed"}));

  surface.model.setCurrent(true);
  surface.pinch(2);
  surface.events.clear();
  surface.model.setContent(1.5, std::nullopt, "/pictures/b.jpg");
  expectTransform(surface.model.transform(), ZoomableMediaSurfaceTransform::identity());
  EXPECT_FALSE(surface.model.zoomed());
  // At this point a change of content has reset the zoom without any callback.
  EXPECT_TRUE(surface.events.empty());
}

TEST(ZoomSurfaceModel, CarryPredictorHoldsTheLastRegisteredSurface) {
  // Declared before the surfaces so that it outlives them, as they hold a pointer to it.
  ZoomCarryPredictor predictor;
  {
    ZoomSurfaceModel first({}, &predictor);
    EXPECT_EQ(predictor.registered(), &first);
    {
      ZoomSurfaceModel second({}, &predictor);
      EXPECT_EQ(predictor.registered(), &second);
      // The first surface is no longer the registered one, so detaching it must leave the second
      // in place.
      first.setCarryPredictor(nullptr);
      EXPECT_EQ(predictor.registered(), &second) << "only unregisters itself";
    }
    // The end of the second surface clears the entry, and the first does not come back.
    EXPECT_EQ(predictor.registered(), nullptr);
  }
}

}  // namespace
}  // namespace lumarex
