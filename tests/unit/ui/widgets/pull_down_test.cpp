/*
 * Drives the pull-down tracker with hand-made scroll events and checks what a release decides:
 * nothing, settling back or leaving. A pull begins with scrollStart at the top, grows through
 * overscroll in a clamping view or through negative positions in a bouncing one, and is judged
 * against a threshold taken from the window height. Leaving is final for a tracker, so the tests
 * build new ones. A last test fixes the desktop header's sizes and title style.
 */
#include "ui/widgets/pull_down.hpp"

#include <gtest/gtest.h>

#include "themes/lumarex_theme.hpp"
#include "ui/widgets/header_metrics.hpp"

namespace lumarex::ui {
namespace {

using Release = PullDownTracker::Release;

TEST(PullDownTest, ThresholdIsASixthOfTheWindowButAtLeast80) {
  // 720 / 6 = 120. The two rules meet at 480, where a sixth is exactly 80.
  EXPECT_DOUBLE_EQ(pullDownThreshold(720), 120);
  EXPECT_DOUBLE_EQ(pullDownThreshold(300), 80);
  EXPECT_DOUBLE_EQ(pullDownThreshold(480), 80);
  EXPECT_DOUBLE_EQ(pullDownThreshold(1200), 200);
}

// A clamping scroll view: the pull arrives as overscroll.
Release pullClamping(PullDownTracker& t, double distance, double windowHeight = 720) {
  t.scrollStart(true, 0, 0);
  // Pulls in steps of at most 10, negative because they go past the top: 119 arrives as eleven
  // tens and a nine. A distance of 0 sends no step.
  for (double done = 0; done < distance; done += 10) t.overscroll(-std::min(10.0, distance - done), true);
  return t.scrollEnd(windowHeight);
}

TEST(PullDownTest, ReleaseDecisionInAClampingView) {
  struct Case {
    double pull;
    Release expected;
  } cases[] = {
      {0, Release::none}, {100, Release::settle}, {119, Release::settle}, {120, Release::leave}, {130, Release::leave}};
  for (const auto& c : cases) {
    PullDownTracker t;
    EXPECT_EQ(pullClamping(t, c.pull), c.expected) << c.pull;
    EXPECT_EQ(t.leaving(), c.expected == Release::leave);
    if (c.expected == Release::settle) {
      EXPECT_DOUBLE_EQ(t.settleFrom(), c.pull);
      // The release moves the distance from pulled() to settleFrom(), where the settle animation
      // starts.
      EXPECT_DOUBLE_EQ(t.pulled(), 0);
      const double half = 0.5;
      // Halfway through settling, a pull of 100 still shifts the content by 0.6 × 100 × 0.5 = 30.
      EXPECT_DOUBLE_EQ(t.contentOffset(&half, 0, 720), 0.6 * c.pull * 0.5);
    }
  }
}

TEST(PullDownTest, LeavingSlidesAndFadesAndIgnoresLaterScrolls) {
  PullDownTracker t;
  ASSERT_EQ(pullClamping(t, 130), Release::leave);
  EXPECT_DOUBLE_EQ(t.contentOpacity(1.0), 0.3);
  // The slide adds a full window height to the offset held at release: 78 + 720 = 798.
  EXPECT_DOUBLE_EQ(t.contentOffset(nullptr, 1.0, 720), 0.6 * 130 + 720);
  t.scrollStart(true, 0, 0);
  EXPECT_FALSE(t.armed());
  EXPECT_EQ(t.scrollEnd(720), Release::none);
}

TEST(PullDownTest, DragStartingBelowTheTopNeverCloses) {
  PullDownTracker t;
  t.scrollStart(true, 40, 0);
  EXPECT_FALSE(t.armed());
  // Far beyond the threshold, but a drag that was not armed at its start cannot be armed by
  // pulling later.
  t.overscroll(-500, true);
  EXPECT_EQ(t.scrollUpdate(true, -300, 0, 720), Release::none);
  EXPECT_EQ(t.scrollEnd(720), Release::none);
  EXPECT_DOUBLE_EQ(t.pulled(), 0);
}

TEST(PullDownTest, BouncingViewPullsByItsOwnOffset) {
  PullDownTracker t;
  t.scrollStart(true, 0.4, 0);  // within half a pixel of the top
  ASSERT_TRUE(t.armed());
  EXPECT_EQ(t.scrollUpdate(true, -90, 0, 720), Release::none);
  EXPECT_DOUBLE_EQ(t.pulled(), 90);
  EXPECT_DOUBLE_EQ(t.contentOffset(nullptr, 0, 720), 0);  // the view moves itself
  EXPECT_EQ(t.scrollUpdate(true, -125, 0, 720), Release::none);
  // 125 exceeds the 120 needed for a height of 720.
  EXPECT_EQ(t.scrollEnd(720), Release::leave);
}

TEST(PullDownTest, ScrollingIntoTheContentEndsThePull) {
  PullDownTracker t;
  t.scrollStart(true, 0, 0);
  t.scrollUpdate(true, -50, 0, 720);
  EXPECT_EQ(t.scrollUpdate(true, 2, 0, 720), Release::none);
  EXPECT_FALSE(t.armed());
  EXPECT_DOUBLE_EQ(t.pulled(), 0);
  // Momentum after a drag also releases.
  PullDownTracker m;
  m.scrollStart(true, 0, 0);
  m.scrollUpdate(true, -150, 0, 720);
  // The release comes from the update itself, before any scrollEnd: the drag flag is now false and
  // 140 is still past 120.
  EXPECT_EQ(m.scrollUpdate(false, -140, 0, 720), Release::leave);
}

TEST(PullDownTest, DisabledDoesNothing) {
  PullDownTracker t;
  t.setEnabled(false);
  EXPECT_EQ(pullClamping(t, 500), Release::none);
  EXPECT_DOUBLE_EQ(t.pulled(), 0);
}

TEST(PullDownTest, NewDragAtTheTopStopsASettle) {
  PullDownTracker t;
  ASSERT_EQ(pullClamping(t, 60), Release::settle);
  t.scrollStart(true, 0, 0);
  // The new drag discards the settle left over from 60, so the content does not move for two
  // reasons at once.
  EXPECT_DOUBLE_EQ(t.settleFrom(), 0);
  EXPECT_FALSE(t.overscrolled());
}

TEST(HeaderMetricsTest, DesktopHeadersNeverShrink) {
  EXPECT_EQ(HeaderMetrics::expandedHeight(), 60);
  for (double collapse : {0.0, 0.5, 1.0}) EXPECT_EQ(HeaderMetrics::barHeight(collapse), 60);
  EXPECT_EQ(HeaderMetrics::collapse(), 0.0);
  EXPECT_EQ(HeaderMetrics::leadingGap(), 6);
  const ThemeData theme = buildMidnightTheme();
  const TextStyle own = HeaderMetrics::titleStyle(theme, 1.0);
  EXPECT_EQ(own.size, 15);
  EXPECT_EQ(own.weight, 600);
  EXPECT_EQ(own.color, theme.textTheme.titleMedium.color);
  // A colour passed in takes precedence over the theme's.
  EXPECT_EQ(HeaderMetrics::titleStyle(theme, 0.0, Color(0xFF123456)).color, Color(0xFF123456));
}

}  // namespace
}  // namespace lumarex::ui
