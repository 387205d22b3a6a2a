/*
 * Keeps the state of one page turn, driven either by a drag or by a timed settle. A drag or
 * startTurn creates the turn, settleTurn records where it starts and ends, and advance moves it
 * there and reports the result. Each way of ending or dropping a turn goes through releaseLeaf,
 * which renews the capture attempts and the serial.
 */
#include "screen_logic/book/page_turn.hpp"

#include <algorithm>
#include <cmath>

namespace lumarex {

int pageTurnSettleMillis(double progress, double target) {
  // Letting go at 0.26 and completing takes 300 * 0.74 + 140 = 362 ms.
  return static_cast<int>(std::lround(300 * std::abs(target - progress) + 140));
}

bool PageTurnMotion::takeCaptureAttempt() {
  if (captureAttempts_ >= kMaxCaptureAttempts) return false;
  ++captureAttempts_;
  return true;
}

bool PageTurnMotion::startTurn(PageTurnDirection direction, bool allowed) {
  if (turn_ || settle_ || !allowed) return false;
  turn_ = PageTurn{direction, 0, 0.5};
  // The turn has to exist by now, since settleTurn does nothing without one.
  settleTurn(true, kKeyTurnMillis);
  return true;
}

void PageTurnMotion::settleTurn(bool complete, std::optional<int> millis) {
  if (!turn_) return;
  const double target = complete ? 1 : 0;
  settle_ = Settle{turn_->progress, target, millis.value_or(pageTurnSettleMillis(turn_->progress, target))};
}

void PageTurnMotion::stopTurn() {
  settle_.reset();
  turn_.reset();
  releaseLeaf();
}

std::optional<PageTurnEnd> PageTurnMotion::advance(double elapsedMillis) {
  if (!settle_ || !turn_) return std::nullopt;
  const double t = settle_->millis <= 0 ? 1 : std::clamp(elapsedMillis / settle_->millis, 0.0, 1.0);
  // Fast at first, then slowing: half the time already covers 0.875 of the way.
  const double eased = 1 - std::pow(1 - t, 3);
  turn_ = turn_->copyWith(settle_->from + (settle_->target - settle_->from) * eased);
  if (t < 1) return std::nullopt;
  // The result is read out before the resets below clear both of its sources.
  PageTurnEnd end{turn_->direction, settle_->target == 1};
  settle_.reset();
  turn_.reset();
  releaseLeaf();
  return end;
}

void PageTurnMotion::dragStart(double anchorY, double pageWidth) {
  settle_.reset();
  dragWidth_ = std::max(pageWidth, 1.0);
  // Catching a settling page carries on from where it is: a forward turn at 0.4 on a width of 500
  // starts at -200.
  dragOffset_ = turn_ ? turn_->progress * dragWidth_ * (turn_->direction == PageTurnDirection::forward ? -1 : 1) : 0;
  dragStartAnchor_ = std::clamp(anchorY, 0.0, 1.0);
}

void PageTurnMotion::dragUpdate(double dx, double anchorY, double pageWidth, bool canForward, bool canBackward) {
  dragOffset_ += dx;
  dragWidth_ = std::max(pageWidth, 1.0);
  const double anchor = std::clamp(anchorY, 0.0, 1.0);
  const auto direction = dragOffset_ < 0 ? PageTurnDirection::forward : PageTurnDirection::backward;
  if (turn_ && turn_->direction != direction) {
    // The page drops flat; the next movement may start the opposite turn.
    turn_.reset();
    settle_.reset();
    releaseLeaf();
    return;
  }
  if (!(direction == PageTurnDirection::forward ? canForward : canBackward)) return;
  const double progress = std::clamp(std::abs(dragOffset_) / dragWidth_, 0.0, 1.0);
  // A new turn is held where the drag began; later movements follow the pointer's height.
  turn_ = turn_ ? turn_->copyWith(progress, anchor) : PageTurn{direction, progress, dragStartAnchor_};
}

void PageTurnMotion::dragEnd(double velocityX) {
  if (!turn_) return;
  const bool fling =
      turn_->direction == PageTurnDirection::forward ? velocityX < -kFlingSpeed : velocityX > kFlingSpeed;
  settleTurn(fling || turn_->progress >= kCompleteProgress);
}

void PageTurnMotion::dragCancel() {
  if (turn_) settleTurn(false);
}

void PageTurnMotion::releaseLeaf() {
  captureAttempts_ = 0;
  ++leafSerial_;
}

}  // namespace lumarex
