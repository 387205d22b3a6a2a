#pragma once

#include <gtkmm/widget.h>
#include <sigc++/sigc++.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/task.hpp"

namespace lumarex::ui {

// A timing curve: maps linear progress 0..1 to eased progress.
class Curve {
 public:
  Curve() = default;
  explicit Curve(std::function<double(double)> fn) : fn_(std::move(fn)) {}
  double transform(double t) const;

 private:
  std::function<double(double)> fn_;
};

// A cubic Bezier from (0,0) to (1,1) through the two control points.
Curve cubicCurve(double x1, double y1, double x2, double y2);

namespace curves {
extern const Curve linear;
extern const Curve easeIn;
extern const Curve easeOut;
extern const Curve easeInOut;
extern const Curve easeInCubic;
extern const Curve easeOutCubic;
extern const Curve easeInOutCubic;
extern const Curve fastOutSlowIn;
extern const Curve decelerate;
}  // namespace curves

// The process-wide switch: with animations off every animation jumps to its
// end at once (tests switch them off; the desktop setting may too).
namespace animations {
bool enabled();
void setEnabled(bool on);
}  // namespace animations

// Drives a value from 0 to 1 (and back) on the frame clock of a host widget.
// An animation whose host is not on screen, or while animations are off,
// completes at once.
class AnimationController : public sigc::trackable {
 public:
  AnimationController(Gtk::Widget& host, std::chrono::milliseconds duration, Curve curve = curves::linear);
  ~AnimationController();
  AnimationController(const AnimationController&) = delete;
  AnimationController& operator=(const AnimationController&) = delete;

  void forward() { animateTo(1.0); }
  void reverse() { animateTo(0.0); }
  void animateTo(double target);
  void stop();
  // Jumps to `value` without animating; emits the value.
  void setValue(double value);

  double value() const { return value_; }
  double curvedValue() const { return curve_.transform(value_); }
  bool isAnimating() const { return tickId_ != 0; }
  void setDuration(std::chrono::milliseconds duration) { duration_ = duration; }
  void setCurve(Curve curve) { curve_ = std::move(curve); }

  // Every new value (curved), then once when an animation reaches its target.
  sigc::signal<void(double)>& signal_value() { return valueChanged_; }
  sigc::signal<void()>& signal_completed() { return completed_; }

 private:
  bool onTick(GdkFrameClock* clock);
  void finish();
  static void onHostGone(gpointer self, GObject* gone);
  static gboolean tick(GtkWidget* widget, GdkFrameClock* clock, gpointer self);

  GtkWidget* host_;  // null once the host is gone
  std::chrono::milliseconds duration_;
  Curve curve_;
  double value_ = 0.0;
  double from_ = 0.0;
  double target_ = 0.0;
  std::int64_t startUs_ = -1;
  guint tickId_ = 0;
  sigc::signal<void(double)> valueChanged_;
  sigc::signal<void()> completed_;
};

// Runs `fn` once, on the main loop, after the next frame of `widget` has been
// painted; when the widget is not realized, at the next idle step.
void addPostFrameCallback(Gtk::Widget& widget, std::function<void()> fn);

// Waits for the end of the next frame of `widget`, at most `timeout`;
// answers whether a frame ended in time.
Task<bool> endOfFrame(Gtk::Widget& widget, std::chrono::milliseconds timeout);

}  // namespace lumarex::ui
