#pragma once

namespace lumarex::ui {

// The pull distance past which a release closes the screen.
double pullDownThreshold(double windowHeight);

// The pull-down-to-close gesture without any widget: fed with the scroll
// events of the content's own scroll view (depth 0, vertical only), it says
// how far the content is pulled and what a release leads to.
class PullDownTracker {
 public:
  enum class Release { none, leave, settle };

  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool enabled() const { return enabled_; }

  // A scroll begins. Armed only for a user drag that starts at the top.
  void scrollStart(bool userDrag, double offset, double minExtent);
  // The drag goes beyond the top of a clamping scroll view; `amount` is
  // negative at the top.
  void overscroll(double amount, bool userDrag);
  // The scroll position moved. Answers the release a scroll into the content
  // (or a momentum step) causes, else none.
  Release scrollUpdate(bool userDrag, double offset, double minExtent, double windowHeight);
  // The scroll ended.
  Release scrollEnd(double windowHeight);

  double pulled() const { return pulled_; }
  bool armed() const { return armed_; }
  bool leaving() const { return leaving_; }
  bool overscrolled() const { return overscrolled_; }
  // The pull a settle animation starts from.
  double settleFrom() const { return settleFrom_; }

  // How far the content is drawn down: `settleProgress` is the eased settle
  // progress while settling (none otherwise); `leaveProgress` the eased leave
  // progress while leaving.
  double contentOffset(const double* settleProgress, double leaveProgress, double windowHeight) const;
  double contentOpacity(double leaveProgress) const;

 private:
  bool ignored() const { return !enabled_ || leaving_; }
  Release release(double windowHeight);

  bool enabled_ = true;
  double pulled_ = 0;
  bool armed_ = false;
  bool leaving_ = false;
  bool overscrolled_ = false;
  double settleFrom_ = 0;
};

}  // namespace lumarex::ui
