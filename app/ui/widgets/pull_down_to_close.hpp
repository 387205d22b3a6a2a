#pragma once

#include <gtkmm/box.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>

#include "core/generation.hpp"
#include "ui/toolkit/animation.hpp"
#include "ui/widgets/pull_down.hpp"

namespace lumarex::ui {

// Closes a screen when its content is pulled down past the threshold while
// it is at its top: by a touchpad's two-finger scroll or a touch drag on the
// nearest scroll view in `child`. The content follows the pull, springs back
// when released short of the threshold, and slides out before `onClose`.
class PullDownToClose : public Gtk::Box {
 public:
  // Touchpad scroll deltas are in steps; this many pixels make one.
  static constexpr double kPixelsPerScrollStep = 10;
  static constexpr std::chrono::milliseconds kScrollIdleEnd{150};

  PullDownToClose(std::function<void()> onClose, Gtk::Widget& child, bool enabled = true);
  ~PullDownToClose() override;

  void setEnabled(bool enabled) { tracker_.setEnabled(enabled); }
  const PullDownTracker& tracker() const { return tracker_; }
  // How far the content is drawn down now.
  double contentOffset() const;

  // Feeding, also used by tests: a touchpad scroll step (dy > 0 scrolls into
  // the content), the end of the touchpad gesture, and touch drags.
  void touchpadScroll(double dy);
  void touchpadScrollEnd();
  void dragBegin();
  void dragUpdate(double totalDy);
  void dragEnd();

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  double windowHeight() const;
  double offset() const;
  double minExtent() const;
  void handle(PullDownTracker::Release release);
  void restartIdleEnd();

  std::function<void()> onClose_;
  Gtk::Widget& child_;
  Gtk::ScrolledWindow* scrolled_ = nullptr;
  PullDownTracker tracker_;
  bool inScroll_ = false;
  double dragLast_ = 0;
  std::unique_ptr<AnimationController> settle_;
  std::unique_ptr<AnimationController> leave_;
  Glib::RefPtr<Gtk::GestureDrag> touch_;
  sigc::connection idleEnd_;
  sigc::connection scrollEvents_;
  LifeGuard life_;
};

}  // namespace lumarex::ui
