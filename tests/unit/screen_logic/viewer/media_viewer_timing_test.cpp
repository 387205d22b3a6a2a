// The viewer's overlay auto-hide, screen-awake hold and slideshow on manual
// time, with a host that plays the pager and the transition controller.
#include "screen_logic/viewer/media_viewer_timing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/testing/manual_time.hpp"
#include "screen_logic/viewer/media_viewer_transition.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;

// Slides take their time on the pager and report the page change at the
// end; jumps report at once; the transition controller completes after its
// duration.
class FakeViewer final : public MediaViewerTimingHost {
 public:
  FakeViewer(ManualTime& time, int count) : time_(time), count(count) {}

  int itemCount() const override { return count; }
  int currentIndex() const override { return index; }
  bool pagerHasClient() const override { return hasClient; }
  void animatePagerTo(int target, std::chrono::milliseconds duration) override {
    // Steps are logged with page numbers counted from 1, so "slide 2" means index 1.
    steps.push_back("slide " + std::to_string(target + 1));
    // The index changes only when the timer fires, so during the slide currentIndex still gives
    // the old page. The handle is kept because the timer has to outlive this call.
    slide_ = time_.once(duration, [this, target] { settle(target); });
  }
  // Not logged as a step, so a fade that also jumps the pager appears only as "fade".
  void jumpPagerTo(int target) override { settle(target); }
  void runSlideshowTransition(std::chrono::milliseconds duration) override {
    // Reads the snapshot for its target, so the timing must have set it before it calls the host.
    steps.push_back("fade " + std::to_string(timing->snapshot()->incoming + 1));
    transition_ = time_.once(duration, [this] { timing->slideshowTransitionCompleted(); });
  }
  // After the cancel, slideshowTransitionCompleted is not called for the stopped transition.
  void stopSlideshowTransition() override { transition_.cancel(); }
  void showSlideshowUnavailable() override { ++unavailable; }
  void setScreenAwake(bool on) override { awakeChanges.push_back(on); }
  void noteActivity() override { ++activity; }
  void timingChanged() override { ++changes; }

  void settle(int target) {
    // Moving to the page already shown is no page change and is not reported.
    if (target == index) return;
    index = target;
    timing->pageChanged();
  }

  ManualTime& time_;
  // Set by Viewer once both objects exist, because the host and the timing each need the other.
  MediaViewerTiming* timing = nullptr;
  int count;
  int index = 0;
  bool hasClient = true;
  std::vector<std::string> steps;
  std::vector<bool> awakeChanges;
  int unavailable = 0;
  int activity = 0;
  int changes = 0;

 private:
  Timer slide_;
  Timer transition_;
};

struct Viewer {
  // Members are built in the order they are declared: the clock, the host that uses it, then the
  // timing that uses both. The back pointer is set before applySettings, which may already call
  // the host.
  explicit Viewer(int count, MediaViewerTimingSettings settings = {}) : host(time, count), timing(time, host) {
    host.timing = &timing;
    timing.applySettings(settings);
  }
  ManualTime time;
  FakeViewer host;
  MediaViewerTiming timing;
};

MediaViewerTimingSettings slideshow(SlideshowTransitionKind kind, std::chrono::milliseconds interval = 2s) {
  MediaViewerTimingSettings settings;
  settings.slideshowInterval = interval;
  settings.slideshowTransition = kind;
  return settings;
}

TEST(MediaViewerTiming, OverlayHidesAfterTheTimeoutUnlessHeld) {
  Viewer v(3);
  // One millisecond short of the default timeout of 10 seconds. The step of 1 ms that follows pins
  // the exact moment.
  v.time.advance(9999ms);
  EXPECT_TRUE(v.timing.controlsVisible());
  v.time.advance(1ms);
  EXPECT_FALSE(v.timing.controlsVisible());

  // A menu opened over the hidden overlay reveals it and holds it up.
  v.timing.beginControlsHold(true);
  EXPECT_TRUE(v.timing.controlsVisible());
  v.time.advance(60s);
  EXPECT_TRUE(v.timing.controlsVisible());
  // Dismissing the menu starts a fresh, full timeout.
  v.timing.endControlsHold();
  v.time.advance(9999ms);
  EXPECT_TRUE(v.timing.controlsVisible());
  v.time.advance(1ms);
  EXPECT_FALSE(v.timing.controlsVisible());
}

TEST(MediaViewerTiming, NestedHoldsKeepTheOverlayUntilTheLastEnds) {
  Viewer v(3);
  v.timing.beginControlsHold(true);
  // A media interaction is counted as a hold in the same counter as a menu, which makes two.
  v.timing.mediaInteractionStart();
  EXPECT_EQ(v.timing.controlsHolds(), 2);
  v.timing.endControlsHold();
  v.time.advance(30s);
  EXPECT_TRUE(v.timing.controlsVisible());
  v.timing.mediaInteractionEnd();
  // The interaction's end is the last: the hold is gone and a hold that
  // was never begun ends nothing more.
  v.timing.mediaInteractionEnd();
  EXPECT_EQ(v.timing.controlsHolds(), 0);
  // The 30 seconds spent under the hold do not count. The full timeout starts when the last hold
  // ends.
  v.time.advance(10s);
  EXPECT_FALSE(v.timing.controlsVisible());
}

TEST(MediaViewerTiming, OverlayStartAndNeverTimeout) {
  MediaViewerTimingSettings settings;
  // No value means that the overlay never hides by itself, so it is still up an hour after the
  // tap.
  settings.overlayTimeout = std::nullopt;
  settings.overlayStartsHidden = true;
  Viewer v(2, settings);
  EXPECT_FALSE(v.timing.controlsVisible());
  v.timing.mediaTap();
  v.time.advance(3600s);
  EXPECT_TRUE(v.timing.controlsVisible());
  // The start setting applies only to the first reading.
  v.timing.applySettings(settings);
  EXPECT_TRUE(v.timing.controlsVisible());
}

TEST(MediaViewerTiming, ScreenAwakeEndsTenSecondsAfterTheLastPointerDown) {
  MediaViewerTimingSettings settings;
  settings.screenAwakeFor = 10s;
  Viewer v(3, settings);
  EXPECT_TRUE(v.timing.screenAwake());
  v.time.advance(8s);
  // Restarts the 10 seconds at the 8-second mark, so the hold ends at 18 seconds and not at 10.
  v.timing.pointerDown();
  v.time.advance(9999ms);
  EXPECT_TRUE(v.timing.screenAwake());
  v.time.advance(1ms);
  EXPECT_FALSE(v.timing.screenAwake());
  // Exactly two changes: the pointer down while the screen was already held did not send a second
  // true.
  EXPECT_EQ(v.host.awakeChanges, (std::vector<bool>{true, false}));

  // With the system's own choice the viewer never holds the screen.
  Viewer system(3);
  system.timing.pointerDown();
  EXPECT_FALSE(system.timing.screenAwake());
  EXPECT_TRUE(system.host.awakeChanges.empty());
}

TEST(MediaViewerTiming, ThreeItemsSlideForwardThenFadeBackToTheFirst) {
  Viewer v(3, slideshow(SlideshowTransitionKind::slide));
  v.timing.toggleSlideshow();
  EXPECT_FALSE(v.timing.controlsVisible());
  // Three rounds of wait plus slide. The third round fades instead, and the fade outlasts a slide,
  // so it is still running when the checks below are made.
  v.time.advance(3 * (2000ms + kSlideshowSlideDuration));
  EXPECT_EQ(v.host.steps, (std::vector<std::string>{"slide 2", "slide 3", "fade 1"}));
  // The pager is already on the first page while the fade runs; the snapshot remembers which two
  // pictures to draw.
  EXPECT_EQ(v.host.index, 0);
  ASSERT_TRUE(v.timing.snapshot().has_value());
  // From index 2 to index 0. The kind is fade although the setting is slide, because wrapping
  // round does not slide back through the pages between.
  EXPECT_EQ(*v.timing.snapshot(), (SlideshowSnapshot{2, 0, SlideshowTransitionKind::fade}));
  // While the fade runs no tick is waiting; its end schedules the next.
  v.time.advance(kSlideshowTransitionDuration);
  EXPECT_FALSE(v.timing.snapshot().has_value());
  v.time.advance(2000ms);
  EXPECT_EQ(v.host.steps.back(), "slide 2");
  // One for each of the four steps so far: three slides and one fade.
  EXPECT_EQ(v.host.activity, 4);
}

// With two items the first page is a neighbour of the last, so the way back is an ordinary slide.
TEST(MediaViewerTiming, TwoItemsSlideBackAndForthAndNeverFade) {
  Viewer v(2, slideshow(SlideshowTransitionKind::slide));
  v.timing.toggleSlideshow();
  v.time.advance(4 * (2000ms + kSlideshowSlideDuration));
  EXPECT_EQ(v.host.steps, (std::vector<std::string>{"slide 2", "slide 1", "slide 2", "slide 1"}));
}

TEST(MediaViewerTiming, FadeAndZoomTransitionsScaleThePictures) {
  struct Case {
    SlideshowTransitionKind kind;
    SlideshowScales atEnd;
  };
  // Scales at the end, outgoing first. The incoming picture ends at exactly 1 for every kind, so
  // nothing jumps when the page itself takes over. Zooming in brings it from 0.96 up to 1 while
  // the outgoing one grows to 1.08.
  for (const Case& c : {Case{SlideshowTransitionKind::fade, {1, 1}}, Case{SlideshowTransitionKind::zoomIn, {1.08, 1}},
                        Case{SlideshowTransitionKind::zoomOut, {0.92, 1}}}) {
    const auto scales = slideshowTransitionScales(c.kind, 1);
    EXPECT_DOUBLE_EQ(scales.outgoing, c.atEnd.outgoing);
    EXPECT_DOUBLE_EQ(scales.incoming, c.atEnd.incoming);
    Viewer v(3, slideshow(c.kind));
    v.timing.toggleSlideshow();
    // Just the interval, so the transition has begun but not ended and the snapshot is still there
    // to read.
    v.time.advance(2000ms);
    EXPECT_EQ(v.host.steps, (std::vector<std::string>{"fade 2"}));
    EXPECT_EQ(v.timing.snapshot()->transition, c.kind);
  }
  EXPECT_DOUBLE_EQ(slideshowTransitionScales(SlideshowTransitionKind::zoomIn, 0).incoming, 0.96);
  EXPECT_DOUBLE_EQ(slideshowTransitionScales(SlideshowTransitionKind::zoomOut, 0).incoming, 1.04);
}

TEST(MediaViewerTiming, OneItemShowsTheMessageAndChangesNothing) {
  Viewer v(1, slideshow(SlideshowTransitionKind::slide));
  // Taken after construction, since applying the settings may already have reported changes.
  const int changes = v.host.changes;
  v.timing.toggleSlideshow();
  EXPECT_EQ(v.host.unavailable, 1);
  EXPECT_FALSE(v.timing.slideshowRunning());
  EXPECT_EQ(v.host.changes, changes);
  EXPECT_TRUE(v.timing.controlsVisible());
}

TEST(MediaViewerTiming, AnIntervalChangeReschedulesTheWait) {
  Viewer v(3, slideshow(SlideshowTransitionKind::slide, 10s));
  v.timing.toggleSlideshow();
  v.time.advance(8s);
  // By now 8 seconds have passed, more than the new interval, yet no step follows at once: the
  // next one comes 2 seconds after the change.
  v.timing.applySettings(slideshow(SlideshowTransitionKind::slide, 2s));
  v.time.advance(1999ms);
  EXPECT_TRUE(v.host.steps.empty());
  v.time.advance(1ms);
  EXPECT_EQ(v.host.steps, (std::vector<std::string>{"slide 2"}));
}

TEST(MediaViewerTiming, AZoomedPageDoesNotAdvanceUntilThePageChanges) {
  Viewer v(3, slideshow(SlideshowTransitionKind::slide));
  // Zoomed before the start, so the slideshow may run but does not advance. Zooming while it runs
  // stops it instead, as the last part shows.
  v.timing.setZoomed(true);
  v.timing.toggleSlideshow();
  v.time.advance(20s);
  EXPECT_TRUE(v.host.steps.empty());
  EXPECT_TRUE(v.timing.slideshowRunning());
  // Stands for the user turning the page. That clears the zoom and starts a fresh wait, so "slide
  // 3" follows one interval later.
  v.host.settle(1);
  v.time.advance(2000ms);
  EXPECT_EQ(v.host.steps, (std::vector<std::string>{"slide 3"}));

  // Zooming in while it runs stops it.
  v.time.advance(kSlideshowSlideDuration);
  v.timing.setZoomed(true);
  EXPECT_FALSE(v.timing.slideshowRunning());
  EXPECT_TRUE(v.timing.controlsVisible());
}

TEST(MediaViewerTiming, APointerDownOrATapStopsTheSlideshow) {
  for (const bool tap : {false, true}) {
    Viewer v(3, slideshow(SlideshowTransitionKind::fade));
    v.timing.toggleSlideshow();
    // The interval plus 100 ms, so the stop comes in the middle of a fade and has to drop the
    // snapshot too.
    v.time.advance(2100ms);
    ASSERT_TRUE(v.timing.snapshot().has_value());
    if (tap) {
      v.timing.mediaTap();
    } else {
      v.timing.pointerDown();
    }
    EXPECT_FALSE(v.timing.slideshowRunning());
    EXPECT_FALSE(v.timing.snapshot().has_value());
    // The tap stops the slideshow (which shows the overlay), then toggles it.
    EXPECT_EQ(v.timing.controlsVisible(), !tap);
    v.time.advance(60s);
    // Still the one step from before the stop, a minute later: neither the cancelled fade nor an
    // old wait goes on.
    EXPECT_EQ(v.host.steps.size(), 1u);
  }
}

TEST(MediaViewerTiming, TicksWaitForThePagerAndStopAfterDisposal) {
  Viewer v(3, slideshow(SlideshowTransitionKind::slide));
  v.host.hasClient = false;
  v.timing.toggleSlideshow();
  v.time.advance(10s);
  EXPECT_TRUE(v.host.steps.empty());
  v.host.hasClient = true;
  // The page change arrives with the pager attached again, so a wait could start here. dispose has
  // to cancel it together with the other timers, and the count of pending timers covers them all.
  v.host.settle(1);
  v.timing.dispose();
  v.time.advance(10s);
  EXPECT_TRUE(v.host.steps.empty());
  EXPECT_EQ(v.time.pendingTimers(), 0u);
}

TEST(MediaViewerTransition, BeginRectIsTheTileOrACentredRectangle) {
  const ViewerSize screen{1000, 800};
  struct Case {
    std::optional<ViewerRect> source;
    ViewerRect begin;
  };
  // Without a usable tile the start is a 480 by 256 rectangle in the middle: left (1000 - 480) / 2
  // = 260, top (800 - 256) / 2 = 272. A width or a height of 0 counts as no tile. A tile partly
  // off the screen is used as it is, without clipping.
  for (const Case& c : {Case{std::nullopt, {260, 272, 480, 256}}, Case{ViewerRect{10, 20, 0, 50}, {260, 272, 480, 256}},
                        Case{ViewerRect{10, 20, 50, 0}, {260, 272, 480, 256}},
                        Case{ViewerRect{-30, 700, 120, 160}, {-30, 700, 120, 160}}}) {
    EXPECT_EQ(resolveBeginRect(screen, c.source), c.begin);
  }
}

TEST(MediaViewerTransition, FramesAtTheStartTheScrimThresholdAndTheEnd) {
  const ViewerSize screen{1000, 800};
  const ViewerRect tile{100, 200, 100, 80};
  const auto start = mediaViewerTransitionFrame(0, tile, screen);
  // The frame begins exactly on the tile, with corner radius 18 and no scrim.
  EXPECT_EQ(start, (MediaViewerTransitionFrame{tile, 18, 0}));

  const auto threshold = mediaViewerTransitionFrame(0.08, tile, screen);
  EXPECT_DOUBLE_EQ(threshold.scrimAlpha, 0);
  // The window follows a cubic ease-out, 1 - (1 - p)^3. At p = 0.08 that is about 0.221, so the
  // left edge has gone from 100 to about 77.9 and the width from 100 to about 299, while the scrim
  // is still at 0.
  const double t = 1 - 0.92 * 0.92 * 0.92;
  EXPECT_NEAR(threshold.radius, 18 * (1 - t), 1e-9);
  EXPECT_NEAR(threshold.window.left, 100 * (1 - t), 1e-9);
  EXPECT_NEAR(threshold.window.width, 100 + 900 * t, 1e-9);
  EXPECT_GT(mediaViewerTransitionFrame(0.2, tile, screen).scrimAlpha, 0);

  const auto end = mediaViewerTransitionFrame(1, tile, screen);
  EXPECT_EQ(end.window, (ViewerRect{0, 0, 1000, 800}));
  EXPECT_DOUBLE_EQ(end.radius, 0);
  EXPECT_NEAR(end.scrimAlpha, 0.34, 1e-9);
}

}  // namespace
}  // namespace lumarex
