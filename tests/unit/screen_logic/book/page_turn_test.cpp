/*
 * Drives PageTurnMotion through whole page turns without a window or a clock: the tests pass in
 * the drag distances, the release velocity and the milliseconds. A turn begins from a drag or from
 * startTurn, then settles while advance is called, until advance returns how it ended and the turn
 * is gone. Leftward movement is negative and turns forward, rightward movement turns backward.
 * Progress is the drag distance divided by the page width.
 */
#include "screen_logic/book/page_turn.hpp"

#include <gtest/gtest.h>

namespace lumarex {
namespace {

constexpr double kPage = 600;

// Drags by `dx` in steps, as a pointer would.
void dragBy(PageTurnMotion& motion, double dx, bool canForward = true, bool canBackward = true) {
  const int steps = 4;
  for (int i = 0; i < steps; ++i) motion.dragUpdate(dx / steps, 0.4, kPage, canForward, canBackward);
}

// The settle time in each row equals 140 ms plus 300 ms times the part of the page still to
// travel. At 26 % that is 140 + 300 * 0.74 = 362, and falling back from 25 % takes 140 + 300 *
// 0.25 = 215.
TEST(PageTurn, ReleaseCompletesByProgressOrFling) {
  struct Case {
    const char* name;
    double dx;
    double velocity;
    bool completes;
    int millis;
  };
  // A velocity counts as a fling only in the direction of the turn. The row with 900 px/s against
  // it completes because 180 of 600 px is already 30 %.
  const Case cases[] = {
      {"25 % falls back", -150, 0, false, 215},
      {"26 % completes", -156, 0, true, 362},
      {"400 px/s flick at 5 % completes", -30, -400, true, 425},
      {"360 px/s is not yet a fling", -30, -360, false, 155},
      {"fling against the turn decides nothing", -180, 900, true, 350},
      {"backward fling", 60, 500, true, 410},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageTurnMotion motion;
    motion.dragStart(0.4, kPage);
    dragBy(motion, c.dx);
    ASSERT_TRUE(motion.turn());
    motion.dragEnd(c.velocity);
    EXPECT_TRUE(motion.settling());
    EXPECT_EQ(motion.completing(), c.completes);
    EXPECT_EQ(motion.settleMillis(), c.millis);
    const auto end = motion.advance(c.millis);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->completed, c.completes);
    EXPECT_FALSE(motion.turn());
  }
}

TEST(PageTurn, SettleEasesOutTowardsItsTarget) {
  PageTurnMotion motion;
  ASSERT_TRUE(motion.startTurn(PageTurnDirection::forward, true));
  EXPECT_EQ(motion.settleMillis(), PageTurnMotion::kKeyTurnMillis);
  EXPECT_FALSE(motion.advance(240));
  // Half the time leaves 0.5 cubed, or 0.125, of the way to go, which is a cubic ease-out.
  EXPECT_NEAR(motion.turn()->progress, 1 - 0.125, 1e-9);
  EXPECT_DOUBLE_EQ(motion.turn()->anchorY, 0.5);
  EXPECT_EQ(motion.advance(480), (PageTurnEnd{PageTurnDirection::forward, true}));
}

TEST(PageTurn, KeyTurnsAreRefusedWhileATurnRunsOrWhenNotAllowed) {
  PageTurnMotion motion;
  EXPECT_FALSE(motion.startTurn(PageTurnDirection::backward, false));
  EXPECT_FALSE(motion.turn());
  ASSERT_TRUE(motion.startTurn(PageTurnDirection::forward, true));
  EXPECT_FALSE(motion.startTurn(PageTurnDirection::forward, true));
  motion.advance(480);
  EXPECT_TRUE(motion.startTurn(PageTurnDirection::forward, true));
}

TEST(PageTurn, ReversingPastTheStartDropsTheTurnAndStartsTheOpposite) {
  PageTurnMotion motion;
  motion.dragStart(0.3, kPage);
  motion.dragUpdate(-40, 0.45, kPage, true, true);
  ASSERT_TRUE(motion.turn());
  EXPECT_EQ(motion.turn()->direction, PageTurnDirection::forward);
  EXPECT_DOUBLE_EQ(motion.turn()->anchorY, 0.3) << "a new turn is held where the drag began";
  dragBy(motion, -80);
  EXPECT_DOUBLE_EQ(motion.turn()->anchorY, 0.4) << "then it follows the pointer";
  ASSERT_TRUE(motion.takeCaptureAttempt());
  const auto forwardLeaf = motion.leafSerial();

  // The offset was -40 - 80 = -120, so this step crosses zero to +30. The update that crosses
  // drops the old leaf, and the next one starts the backward turn at 30 + 30 = 60 px.
  motion.dragUpdate(150, 0.4, kPage, true, true);  // now 30 px right of the start
  EXPECT_FALSE(motion.turn()) << "the page drops flat first";
  EXPECT_NE(motion.leafSerial(), forwardLeaf) << "the forward faces are released";
  EXPECT_EQ(motion.captureAttempts(), 0);

  motion.dragUpdate(30, 0.4, kPage, true, true);
  ASSERT_TRUE(motion.turn());
  EXPECT_EQ(motion.turn()->direction, PageTurnDirection::backward);
  EXPECT_DOUBLE_EQ(motion.turn()->progress, 60 / kPage);
}

TEST(PageTurn, DragsThatAreNotAllowedDoNothing) {
  PageTurnMotion first;  // first spread: no backward turn
  first.dragStart(0.5, kPage);
  dragBy(first, 200, true, false);
  EXPECT_FALSE(first.turn());
  // A release without a turn must not start a settle, however fast it is.
  first.dragEnd(1000);
  EXPECT_FALSE(first.settling());

  PageTurnMotion last;  // last page: no forward turn
  last.dragStart(0.5, kPage);
  dragBy(last, -200, false, true);
  EXPECT_FALSE(last.turn());
}

TEST(PageTurn, ANewDragTakesOverASettlingTurn) {
  PageTurnMotion motion;
  motion.dragStart(0.5, kPage);
  dragBy(motion, -300);
  motion.dragEnd(0);
  motion.advance(100);
  const double progress = motion.turn()->progress;
  motion.dragStart(0.5, kPage);
  EXPECT_FALSE(motion.settling());
  // The new drag takes its offset from the progress on screen, so the leaf does not jump under the
  // pointer.
  EXPECT_DOUBLE_EQ(motion.dragOffset(), -progress * kPage);
  motion.dragUpdate(-6, 0.5, kPage, true, true);
  EXPECT_NEAR(motion.turn()->progress, progress + 6 / kPage, 1e-12);
  // Cancelling falls back although more than half of the page is turned, unlike a release at this
  // point.
  motion.dragCancel();
  EXPECT_FALSE(motion.completing());
}

TEST(PageTurn, CaptureAttemptsAreLimitedPerTurn) {
  PageTurnMotion motion;
  motion.startTurn(PageTurnDirection::forward, true);
  for (int i = 0; i < PageTurnMotion::kMaxCaptureAttempts; ++i) EXPECT_TRUE(motion.takeCaptureAttempt());
  EXPECT_FALSE(motion.takeCaptureAttempt());
  // Stopping the turn gives the next leaf a full set of attempts again.
  motion.stopTurn();
  EXPECT_FALSE(motion.turn());
  EXPECT_TRUE(motion.takeCaptureAttempt());
}

}  // namespace
}  // namespace lumarex
