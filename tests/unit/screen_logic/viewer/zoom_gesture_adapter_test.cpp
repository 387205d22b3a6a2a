/*
 * Feeds raw pointer events through the gesture adapter into a real surface model and checks what
 * the model ends up doing. The adapter has to tell taps, double clicks, drags, pinches and scrolls
 * apart by source, distance and time. No real clock is involved: events carry their own times, and
 * frames move the adapter on so that delayed taps and animations can finish. Results are read from
 * the recorded callbacks and from the model's transform, preset and pull-down offset. A test that
 * feeds events directly must bring the fixture's time up to date before it runs frames.
 */
#include "screen_logic/viewer/zoom_gesture_adapter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lumarex {
namespace {

constexpr ViewerPoint kCentre{500, 300};

// A 1000 × 600 surface showing a 3000 × 2000 picture (fitted at 50,0
// 900 × 600), fed through the adapter with the default desktop settings.
struct Fixture {
  // The callbacks capture this, so a fixture has to stay at the address where it was built.
  Fixture() {
    ZoomSurfaceCallbacks callbacks;
    callbacks.onTap = [this] { events.push_back("tap"); };
    callbacks.onInteractionStart = [this] { events.push_back("start"); };
    callbacks.onInteractionEnd = [this] { events.push_back("end"); };
    callbacks.onDismiss = [this] { events.push_back("dismiss"); };
    model.setCallbacks(std::move(callbacks));
    model.setContent(1.5, ViewerSize{3000, 2000}, "/pictures/a.jpg");
    model.setCurrent(true);
    model.setViewport({1000, 600});
  }

  void feed(PointerEventType type, InputSource source, ViewerPoint at, double timeMs, std::uint64_t sequence = 0) {
    PointerEvent event;
    event.type = type;
    event.source = source;
    event.sequence = sequence;
    event.x = at.x;
    event.y = at.y;
    event.timeMs = timeMs;
    adapter.feed(event);
  }
  // The release follows 50 ms after the press, and the fixture's own time is left alone, so the
  // caller sets it before running frames.
  void click(InputSource source, ViewerPoint at, double timeMs) {
    feed(PointerEventType::press, source, at, timeMs);
    feed(PointerEventType::release, source, at, timeMs + 50);
  }
  void wheel(ViewerPoint at, double notches, double timeMs) {
    PointerEvent event;
    event.type = PointerEventType::scroll;
    event.x = at.x;
    event.y = at.y;
    event.dy = notches;
    event.timeMs = timeMs;
    adapter.feed(event);
  }
  // One pointer pressed at `from`, moved by `step` every `intervalMs`, and
  // released where it ended.
  void drag(InputSource source, ViewerPoint from, ViewerPoint step, int count, double intervalMs) {
    feed(PointerEventType::press, source, from, now);
    ViewerPoint at = from;
    for (int i = 0; i < count; ++i) {
      now += intervalMs;
      at = {at.x + step.x, at.y + step.y};
      feed(PointerEventType::motion, source, at, now);
    }
    feed(PointerEventType::release, source, at, now);
  }
  // Steps of 16 ms, the last one shortened so that time ends exactly at the requested point: 300
  // ms are 18 full steps and one of 12.
  void frames(double ms) {
    const double end = now + ms;
    while (now < end) {
      now = std::min(end, now + 16);
      adapter.advanceTo(now);
    }
  }
  int count(const std::string& event) const {
    return static_cast<int>(std::count(events.begin(), events.end(), event));
  }
  // Passes when the given content point lies under the given screen point. The local now hides the
  // fixture's clock.
  void expectStays(ViewerPoint screen, ViewerPoint content) const {
    const auto now = model.transform().toContent(screen);
    EXPECT_NEAR(now.x, content.x, 1e-6);
    EXPECT_NEAR(now.y, content.y, 1e-6);
  }

  ZoomSurfaceModel model;
  // Must come after the model, which its initialiser uses.
  ZoomGestureAdapter adapter{model};
  std::vector<std::string> events;
  double now = 0;
};

TEST(ZoomGestureAdapter, SingleTapWaitsForTheDoubleClickTime) {
  struct Case {
    const char* name;
    InputSource source;
    double secondAtMs;  // after the first press; 0 for none
    ViewerPoint secondAt;
    int taps;
    ZoomPreset preset;
  };
  // Too late or too far apart, two clicks count as two taps. A distance of 20 px is too far for a
  // mouse but not for a finger.
  const std::vector<Case> cases{
      {"one click", InputSource::mouse, 0, {}, 1, ZoomPreset::contain},
      {"double click", InputSource::mouse, 300, {703, 300}, 0, ZoomPreset::fill},
      {"second click too late", InputSource::mouse, 500, {700, 300}, 2, ZoomPreset::contain},
      {"second click too far", InputSource::mouse, 300, {720, 300}, 2, ZoomPreset::contain},
      {"a finger may land farther away", InputSource::touchscreen, 300, {720, 300}, 0, ZoomPreset::fill},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.click(c.source, {700, 300}, 0);
    f.adapter.advanceTo(440);
    EXPECT_EQ(f.count("tap"), 0) << "still within the double-click time";
    f.now = 440;
    // This click may carry a time before the 440 ms already reached. With a second press at 300 ms
    // it must still pair up with the first, so the gap is judged by event times.
    if (c.secondAtMs > 0) f.click(c.source, c.secondAt, c.secondAtMs);
    f.now = std::max(f.now, c.secondAtMs);
    f.frames(1000);
    EXPECT_EQ(f.count("tap"), c.taps);
    EXPECT_EQ(f.model.preset(), c.preset);
  }
}

TEST(ZoomGestureAdapter, MovementBelowTheDragThresholdIsStillATap) {
  Fixture f;
  f.drag(InputSource::mouse, kCentre, {1, 1}, 5, 10);  // 7 px
  f.frames(1000);
  EXPECT_EQ(f.events, (std::vector<std::string>{"tap"}));
  Fixture g;
  // Eight steps of 1 px reach the drag threshold, which the 7.07 px above did not. A drag reports
  // start and end and gives no tap.
  g.drag(InputSource::mouse, kCentre, {0, 1}, 8, 10);
  g.frames(1000);
  EXPECT_EQ(g.events, (std::vector<std::string>{"start", "end"}));
}

TEST(ZoomGestureAdapter, WheelZoomsAboutThePointer) {
  Fixture f;
  const ViewerPoint pointer{700, 200};
  for (int i = 0; i < 3; ++i) f.wheel(pointer, -1, i * 10);
  f.frames(300);
  // A notch of -1 multiplies the scale by 1.25, so three give 1.953125.
  EXPECT_NEAR(f.model.transform().s, 1.25 * 1.25 * 1.25, 1e-9);
  f.expectStays(pointer, pointer);
  for (int i = 0; i < 3; ++i) f.wheel(pointer, 1, f.now + i * 10);
  f.frames(300);
  EXPECT_EQ(f.model.transform(), ZoomableMediaSurfaceTransform::identity());
  // Six notches, three in and three out, each count as an interaction of their own.
  EXPECT_EQ(f.count("start"), 6);
  EXPECT_EQ(f.count("end"), 6);
}

TEST(ZoomGestureAdapter, TrackpadScrollPansAndPinchZoomsAboutTheFingers) {
  Fixture f;
  PointerEvent pinch;
  pinch.source = InputSource::touchpad;
  pinch.type = PointerEventType::pinchBegin;
  pinch.x = 300;
  pinch.y = 300;
  f.adapter.feed(pinch);
  pinch.type = PointerEventType::pinchUpdate;
  pinch.scale = 2;
  pinch.timeMs = 30;
  f.adapter.feed(pinch);
  pinch.type = PointerEventType::pinchEnd;
  f.adapter.feed(pinch);
  f.now = 30;
  f.frames(300);
  EXPECT_NEAR(f.model.transform().s, 2, 1e-9);
  f.expectStays({300, 300}, {300, 300});

  const auto before = f.model.transform();
  PointerEvent scroll;
  scroll.source = InputSource::touchpad;
  scroll.type = PointerEventType::scroll;
  scroll.x = 300;
  scroll.y = 300;
  scroll.dy = 2;
  scroll.timeMs = f.now;
  f.adapter.feed(scroll);
  scroll.type = PointerEventType::scrollStop;
  scroll.dy = 0;
  scroll.timeMs = f.now + 200;
  f.adapter.feed(scroll);
  // Two scroll units move the picture 20 px up. The pinch left its bottom at 1200 - 300 = 900, so
  // no edge gets in the way.
  EXPECT_NEAR(f.model.transform().ty, before.ty - 20, 1e-9);
  EXPECT_NEAR(f.model.transform().tx, before.tx, 1e-9);
  EXPECT_EQ(f.count("end"), 2);
  EXPECT_EQ(f.model.dismissOffset(), 0);
}

TEST(ZoomGestureAdapter, TwoFingersPinchAboutTheirMidpoint) {
  Fixture f;
  const auto touch = InputSource::touchscreen;
  f.feed(PointerEventType::press, touch, {400, 300}, 0, 1);
  f.feed(PointerEventType::press, touch, {600, 300}, 5, 2);
  // The fingers move one at a time: the distance grows from 200 to 300 and then 400, for a scale
  // of 2, while the midpoint goes to 450 and back to 500.
  f.feed(PointerEventType::motion, touch, {300, 300}, 20, 1);
  f.feed(PointerEventType::motion, touch, {700, 300}, 30, 2);
  EXPECT_NEAR(f.model.transform().s, 2, 1e-9);
  f.expectStays(kCentre, kCentre);
  // Lifting one finger keeps the scale; the other then pans.
  f.feed(PointerEventType::release, touch, {300, 300}, 40, 1);
  f.feed(PointerEventType::motion, touch, {650, 300}, 50, 2);
  EXPECT_NEAR(f.model.transform().s, 2, 1e-9);
  // The remaining finger went from 700 to 650, so the content centre follows it by 50 px to 450.
  // Both phases belong to one interaction, hence a single start and end.
  f.expectStays({450, 300}, kCentre);
  f.feed(PointerEventType::release, touch, {650, 300}, 60, 2);
  EXPECT_EQ(f.events, (std::vector<std::string>{"start", "end"}));
}

TEST(ZoomGestureAdapter, OnlyTouchAndStylusDragsPullDown) {
  struct Case {
    InputSource source;
    bool dismissed;
  };
  for (const auto& c :
       {Case{InputSource::mouse, false}, Case{InputSource::touchpad, false}, Case{InputSource::touchscreen, true},
        Case{InputSource::pen, true}, Case{InputSource::eraser, true}}) {
    SCOPED_TRACE(static_cast<int>(c.source));
    Fixture f;
    // Twelve steps make 120 px, past the closing distance of 100 for this viewport, so the source
    // alone decides the outcome.
    f.drag(c.source, {500, 100}, {0, 10}, 12, 30);
    f.frames(400);
    EXPECT_EQ(f.count("dismiss"), c.dismissed ? 1 : 0);
  }
}

TEST(ZoomGestureAdapter, ReleaseVelocityDecidesAShortPullDown) {
  struct Case {
    double intervalMs;
    bool dismissed;
  };
  // 40 px of travel: closes only when flicked (1000 px/s), not when slow
  // (100 px/s).
  for (const auto& c : {Case{10, true}, Case{100, false}}) {
    SCOPED_TRACE(c.intervalMs);
    Fixture f;
    f.drag(InputSource::touchscreen, {500, 100}, {0, 10}, 4, c.intervalMs);
    f.frames(400);
    EXPECT_EQ(f.count("dismiss"), c.dismissed ? 1 : 0);
    if (!c.dismissed) EXPECT_EQ(f.model.dismissOffset(), 0);
  }
  // A finger that stopped before lifting does not fling.
  Fixture f;
  const auto touch = InputSource::touchscreen;
  f.feed(PointerEventType::press, touch, {500, 100}, 0);
  for (int i = 1; i <= 4; ++i) f.feed(PointerEventType::motion, touch, {500, 100 + 10.0 * i}, 10 * i);
  // The finger rests for 200 ms at 140 before it lifts, so the earlier 1000 px/s no longer counts.
  f.feed(PointerEventType::release, touch, {500, 140}, 240);
  f.now = 240;
  f.frames(400);
  EXPECT_EQ(f.count("dismiss"), 0);
}

TEST(ZoomGestureAdapter, ASecondFingerEndsThePullDown) {
  Fixture f;
  const auto touch = InputSource::touchscreen;
  f.feed(PointerEventType::press, touch, {500, 100}, 0, 1);
  f.feed(PointerEventType::motion, touch, {500, 160}, 20, 1);
  // The page follows at 0.6 of the finger's way: 60 px give 36.
  EXPECT_NEAR(f.model.dismissOffset(), 36, 1e-9);
  f.feed(PointerEventType::press, touch, {700, 160}, 30, 2);
  EXPECT_EQ(f.model.dragIntent(), DragIntent::other);
  f.feed(PointerEventType::release, touch, {700, 160}, 40, 2);
  // Another 240 px downwards by the first finger must not revive the pull-down, though the
  // interaction is still the same one.
  f.feed(PointerEventType::motion, touch, {500, 400}, 50, 1);
  f.feed(PointerEventType::release, touch, {500, 400}, 55, 1);
  f.now = 55;
  f.frames(400);
  EXPECT_EQ(f.model.dismissOffset(), 0);
  EXPECT_EQ(f.count("dismiss"), 0);
  EXPECT_EQ(f.count("start"), 1);
}

TEST(ZoomGestureAdapter, CancelEndsTheGestureWithoutATap) {
  Fixture f;
  f.feed(PointerEventType::press, InputSource::touchscreen, {500, 100}, 0, 1);
  f.feed(PointerEventType::motion, InputSource::touchscreen, {500, 150}, 20, 1);
  // The pull was quick, 50 px in 20 ms, yet a cancel must neither close the page nor leave the
  // offset standing.
  f.feed(PointerEventType::cancel, InputSource::touchscreen, {500, 150}, 30, 1);
  f.now = 30;
  f.frames(1000);
  EXPECT_EQ(f.events, (std::vector<std::string>{"start", "end"}));
  EXPECT_EQ(f.model.dismissOffset(), 0);
}

}  // namespace
}  // namespace lumarex
