#pragma once

#include <cstdint>
#include <optional>

namespace lumarex {

enum class PageTurnDirection { forward, backward };

// A page turn in progress: how far it has gone (0 = flat, 1 = fully turned)
// and the height the page is held at, as a fraction of the view's height.
struct PageTurn {
  PageTurnDirection direction = PageTurnDirection::forward;
  double progress = 0;
  double anchorY = 0.5;

  PageTurn copyWith(double newProgress, std::optional<double> newAnchor = std::nullopt) const {
    return PageTurn{direction, newProgress, newAnchor.value_or(anchorY)};
  }
  bool operator==(const PageTurn&) const = default;
};

// Milliseconds a turn at `progress` takes to settle at `target`.
int pageTurnSettleMillis(double progress, double target);

// What the end of an animation did.
struct PageTurnEnd {
  PageTurnDirection direction = PageTurnDirection::forward;
  bool completed = false;
  bool operator==(const PageTurnEnd&) const = default;
};

// The turn of the book's page, its drag rules and its settling, without
// drawing. Time comes from the caller: `advance` takes the milliseconds since
// the settle began. Whenever a turn ends or is dropped the leaf serial
// changes, so faces captured for the old turn are known to be stale.
class PageTurnMotion {
 public:
  static constexpr int kKeyTurnMillis = 480;
  static constexpr double kCompleteProgress = 0.26;
  static constexpr double kFlingSpeed = 360;
  static constexpr int kMaxCaptureAttempts = 5;

  const std::optional<PageTurn>& turn() const { return turn_; }
  bool settling() const { return settle_.has_value(); }
  bool completing() const { return settle_ && settle_->target == 1; }
  int settleMillis() const { return settle_ ? settle_->millis : 0; }
  double dragOffset() const { return dragOffset_; }
  std::uint64_t leafSerial() const { return leafSerial_; }
  // Counts one capture attempt for this turn; false once all are used.
  bool takeCaptureAttempt();
  int captureAttempts() const { return captureAttempts_; }

  // A turn by key or slideshow: refused while a turn exists or when
  // `allowed` is false.
  bool startTurn(PageTurnDirection direction, bool allowed);
  // Animates the turn to completion or back; without a duration the time
  // follows the distance left.
  void settleTurn(bool complete, std::optional<int> millis = std::nullopt);
  // Ends the turn at once without a page change.
  void stopTurn();

  // Moves the settling turn to its state `elapsedMillis` after the settle
  // began; answers how the turn ended once the animation is over.
  std::optional<PageTurnEnd> advance(double elapsedMillis);

  // Drag handlers: the pointer's height as a fraction of the view height,
  // horizontal movement in logical pixels, velocity in pixels per second.
  void dragStart(double anchorY, double pageWidth);
  void dragUpdate(double dx, double anchorY, double pageWidth, bool canForward, bool canBackward);
  void dragEnd(double velocityX);
  void dragCancel();

 private:
  struct Settle {
    double from = 0;
    double target = 0;
    int millis = 0;
  };
  void releaseLeaf();

  std::optional<PageTurn> turn_;
  std::optional<Settle> settle_;
  double dragOffset_ = 0;
  double dragWidth_ = 1;
  double dragStartAnchor_ = 0.5;
  int captureAttempts_ = 0;
  std::uint64_t leafSerial_ = 0;
};

}  // namespace lumarex
