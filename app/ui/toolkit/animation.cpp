/*
 * Provides easing curves, a controller that moves a value between 0 and 1 on the widget's frame
 * clock, and helpers that wait for a painted frame. animateTo registers a tick callback, onTick
 * advances the linear value and emits it through the curve, and finish sets the exact target
 * before reporting completion. The frame helpers build on one another: endOfFrame races
 * addPostFrameCallback against a timeout. The controller's callbacks use raw pointers, so its
 * destructor and a weak reference on the host remove them in time.
 */
#include "ui/toolkit/animation.hpp"

#include <gdkmm/frameclock.h>
#include <glibmm/main.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <coroutine>

#include "engine/glib_handles.hpp"

namespace lumarex::ui {

// Both ends are returned untouched, so a curve starts at exactly 0 and ends at exactly 1 whatever
// its function yields. Without a function the curve is linear.
double Curve::transform(double t) const {
  t = std::clamp(t, 0.0, 1.0);
  if (!fn_ || t == 0.0 || t == 1.0) return t;
  return fn_(t);
}

// The curve runs from (0,0) to (1,1) with two control points. For an input t it first finds the
// parameter m whose x equals t, then returns y at m. With easeInOut and t = 0.5, m is 0.5 and the
// result is 0.5.
Curve cubicCurve(double x1, double y1, double x2, double y2) {
  return Curve([=](double t) {
    auto bezier = [](double a, double b, double m) {
      return 3 * a * (1 - m) * (1 - m) * m + 3 * b * (1 - m) * m * m + m * m * m;
    };
    // Bisection on x(m) = t; monotonic because both x control points lie in 0..1.
    double lo = 0.0, hi = 1.0;
    // Forty halvings shrink the interval to 2^-40, about 1e-12, at a fixed cost for each call.
    for (int i = 0; i < 40; ++i) {
      const double mid = (lo + hi) / 2;
      if (bezier(x1, x2, mid) < t)
        lo = mid;
      else
        hi = mid;
    }
    return bezier(y1, y2, (lo + hi) / 2);
  });
}

namespace curves {
const Curve linear{};
const Curve easeIn = cubicCurve(0.42, 0.0, 1.0, 1.0);
const Curve easeOut = cubicCurve(0.0, 0.0, 0.58, 1.0);
const Curve easeInOut = cubicCurve(0.42, 0.0, 0.58, 1.0);
const Curve easeInCubic = cubicCurve(0.55, 0.055, 0.675, 0.19);
const Curve easeOutCubic = cubicCurve(0.215, 0.61, 0.355, 1.0);
const Curve easeInOutCubic = cubicCurve(0.645, 0.045, 0.355, 1.0);
const Curve fastOutSlowIn = cubicCurve(0.4, 0.0, 0.2, 1.0);
// A quadratic ease-out: at t = 0.5 it has already reached 0.75.
const Curve decelerate{[](double t) { return 1.0 - (1.0 - t) * (1.0 - t); }};
}  // namespace curves

namespace animations {
namespace {
// Read when animateTo is called, so switching it off doesn't cut short a run already in progress.
bool gEnabled = true;
}
bool enabled() {
  return gEnabled;
}
void setEnabled(bool on) {
  gEnabled = on;
}
}  // namespace animations

AnimationController::AnimationController(Gtk::Widget& host, std::chrono::milliseconds duration, Curve curve)
    : host_(host.gobj()), duration_(duration), curve_(std::move(curve)) {
  // The controller doesn't own the host. The weak reference reports the host's end, so no later
  // call uses a dead widget.
  g_object_weak_ref(G_OBJECT(host_), &AnimationController::onHostGone, this);
}

AnimationController::~AnimationController() {
  stop();
  // Without this the host would later call onHostGone on a destroyed controller. If the host went
  // first, the reference is already spent.
  if (host_ != nullptr) g_object_weak_unref(G_OBJECT(host_), &AnimationController::onHostGone, this);
}

// The host went first: its tick callbacks went with it.
void AnimationController::onHostGone(gpointer self, GObject*) {
  auto* controller = static_cast<AnimationController*>(self);
  controller->host_ = nullptr;
  controller->tickId_ = 0;
}

// Leaves the value where it is and emits neither signal, so an interrupted run never reports
// completion.
void AnimationController::stop() {
  if (tickId_ != 0 && host_ != nullptr) gtk_widget_remove_tick_callback(host_, tickId_);
  tickId_ = 0;
}

gboolean AnimationController::tick(GtkWidget*, GdkFrameClock* clock, gpointer self) {
  return static_cast<AnimationController*>(self)->onTick(clock) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void AnimationController::setValue(double value) {
  stop();
  value_ = std::clamp(value, 0.0, 1.0);
  valueChanged_.emit(curvedValue());
}

void AnimationController::animateTo(double target) {
  stop();
  target_ = std::clamp(target, 0.0, 1.0);
  // A run starts from the current value, so reversing halfway gives no jump.
  from_ = value_;
  // With no host, animations off, no duration, an unmapped host or nothing to cover, the value
  // goes straight to the target and both signals fire before this returns. This also keeps the
  // span in onTick above zero.
  if (host_ == nullptr || !animations::enabled() || duration_.count() <= 0 || !gtk_widget_get_mapped(host_) ||
      from_ == target_) {
    finish();
    return;
  }
  // -1 marks a run without a first frame; its clock starts at the first tick, so a delay before
  // that frame isn't counted.
  startUs_ = -1;
  tickId_ = gtk_widget_add_tick_callback(host_, &AnimationController::tick, this, nullptr);
}

bool AnimationController::onTick(GdkFrameClock* clock) {
  const std::int64_t now = gdk_frame_clock_get_frame_time(clock);
  if (startUs_ < 0) startUs_ = now;
  // The whole run from 0 to 1 takes `duration_`; a partial run takes its share.
  const double span = std::abs(target_ - from_);
  // Frame times are in microseconds and the duration is in milliseconds.
  const double elapsed = static_cast<double>(now - startUs_) / 1000.0;
  // With a duration of 200 ms, a run from 0.25 to 1 has a span of 0.75 and takes 150 ms; after 75
  // ms progress is 0.5 and the value 0.625.
  const double progress = std::min(1.0, elapsed / (static_cast<double>(duration_.count()) * span));
  if (progress >= 1.0) {
    // Cleared before finish(), because a completion handler may start a new run; its tick id must
    // not be mistaken for this one.
    tickId_ = 0;  // returning false removes the callback
    finish();
    return false;
  }
  value_ = from_ + (target_ - from_) * progress;
  valueChanged_.emit(curvedValue());
  return true;
}

void AnimationController::finish() {
  value_ = target_;
  valueChanged_.emit(curvedValue());
  completed_.emit();
}

namespace {

struct PostFrame {
  std::function<void()> fn;
  glib::SignalHandler afterPaint;
};

void onAfterPaint(GdkFrameClock*, gpointer data) {
  auto* post = static_cast<PostFrame*>(data);
  // Moved out first, since the delete on the next line destroys the struct that holds it. The
  // function then runs from idle, outside the paint.
  auto fn = std::move(post->fn);
  delete post;  // disconnects: it runs once
  Glib::signal_idle().connect_once(std::move(fn));
}

}  // namespace

void addPostFrameCallback(Gtk::Widget& widget, std::function<void()> fn) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
  if (clock == nullptr) {
    Glib::signal_idle().connect_once(std::move(fn));
    return;
  }
  // Owned by the signal handler from here on: onAfterPaint deletes it at the first paint.
  auto* post = new PostFrame{std::move(fn), {}};
  post->afterPaint = glib::SignalHandler(clock, g_signal_connect(clock, "after-paint", G_CALLBACK(onAfterPaint), post));
  widget.queue_draw();
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
}

namespace {

struct FrameWait {
  bool done = false;
  bool framed = false;
  std::coroutine_handle<> waiter;
  sigc::connection timeout;
};

struct FrameAwaiter {
  std::shared_ptr<FrameWait> wait;
  bool await_ready() const noexcept { return wait->done; }
  void await_suspend(std::coroutine_handle<> h) { wait->waiter = h; }
  bool await_resume() const noexcept { return wait->framed; }
  // If the coroutine is destroyed while suspended, the callbacks still share the wait, but they
  // find no handle to resume.
  ~FrameAwaiter() {
    if (wait && !wait->done) wait->waiter = {};
  }
};

// The first caller decides the result; the later one sees `done` and returns. The timeout is
// disconnected before the coroutine goes on.
void settle(const std::shared_ptr<FrameWait>& wait, bool framed) {
  if (wait->done) return;
  wait->done = true;
  wait->framed = framed;
  wait->timeout.disconnect();
  if (auto h = std::exchange(wait->waiter, {})) h.resume();
}

}  // namespace

// Gives true when a frame was painted and false when the timeout came first. Without a frame clock
// no paint callback is registered, so the timeout decides and the answer is false.
Task<bool> endOfFrame(Gtk::Widget& widget, std::chrono::milliseconds timeout) {
  auto wait = std::make_shared<FrameWait>();
  if (gtk_widget_get_frame_clock(widget.gobj()) != nullptr) {
    addPostFrameCallback(widget, [wait] { settle(wait, true); });
  }
  // A negative timeout counts as 0. The callbacks share ownership of the wait, so it stays valid
  // for whichever fires last.
  wait->timeout = Glib::signal_timeout().connect(
      [wait] {
        settle(wait, false);
        return false;
      },
      static_cast<unsigned>(std::max<std::int64_t>(0, timeout.count())));
  FrameAwaiter awaiter{wait};
  co_return co_await awaiter;
}

}  // namespace lumarex::ui
