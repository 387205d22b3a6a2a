/*
 * Follows one drag from scrollStart through overscroll and scrollUpdate, and answers its release
 * with leave, settle or none. Events count only after a start that armed the tracker, and none
 * count once it is leaving. The drawing values come from the same state.
 */
#include "ui/widgets/pull_down.hpp"

#include <algorithm>

namespace lumarex::ui {

double pullDownThreshold(double windowHeight) {
  // A window 900 high needs a pull of 150; below 480 the minimum of 80 applies.
  return std::max(windowHeight / 6.0, 80.0);
}

void PullDownTracker::scrollStart(bool userDrag, double offset, double minExtent) {
  if (ignored()) return;
  armed_ = userDrag && offset <= minExtent + 0.5;
  if (!armed_) return;
  overscrolled_ = false;
  settleFrom_ = 0;
  pulled_ = 0;
}

void PullDownTracker::overscroll(double amount, bool userDrag) {
  if (ignored() || !armed_ || !userDrag) return;
  overscrolled_ = true;
  // An amount of -30 takes a pull of 10 to 40; a positive one shrinks it, at the lowest to 0.
  pulled_ = std::max(0.0, pulled_ - amount);
}

PullDownTracker::Release PullDownTracker::scrollUpdate(bool userDrag, double offset, double minExtent,
                                                       double windowHeight) {
  if (ignored() || !armed_) return Release::none;
  if (!userDrag) {
    armed_ = false;
    return release(windowHeight);
  }
  // A view that scrolls past its top shows the pull in its offset. A clamping one stays at the
  // top, so the pull gathered by overscroll must be kept.
  const double d = minExtent - offset;
  if (d > 0)
    pulled_ = d;
  else if (!overscrolled_)
    pulled_ = 0;
  if (offset > minExtent + 0.5) {
    armed_ = false;
    return release(windowHeight);
  }
  return Release::none;
}

PullDownTracker::Release PullDownTracker::scrollEnd(double windowHeight) {
  if (ignored() || !armed_) return Release::none;
  armed_ = false;
  return release(windowHeight);
}

PullDownTracker::Release PullDownTracker::release(double windowHeight) {
  if (pulled_ >= pullDownThreshold(windowHeight)) {
    leaving_ = true;
    return Release::leave;
  }
  if (pulled_ > 0 && overscrolled_) {
    settleFrom_ = pulled_;
    pulled_ = 0;
    return Release::settle;
  }
  pulled_ = 0;
  return Release::none;
}

double PullDownTracker::contentOffset(const double* settleProgress, double leaveProgress, double windowHeight) const {
  const double drawn = settleProgress != nullptr ? settleFrom_ * (1.0 - *settleProgress) : pulled_;
  // Settling from a pull of 50 starts at 30, just where the drag left the content, so nothing
  // jumps.
  double offset = overscrolled_ ? 0.6 * drawn : 0.0;
  if (leaving_) offset += windowHeight * leaveProgress;
  return offset;
}

double PullDownTracker::contentOpacity(double leaveProgress) const {
  return leaving_ ? 1.0 - 0.7 * leaveProgress : 1.0;
}

}  // namespace lumarex::ui
