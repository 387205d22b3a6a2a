/*
 * Lets a coroutine wait until a widget's window has painted. afterFrame starts a shared wait that
 * ends by one of two paths, the frame clock's after-paint signal or the widget's unmapping, and
 * both resume the coroutine from an idle step. The `done` flag and the single `idle` connection
 * make sure it is resumed once.
 */
#include "ui/toolkit/after_frame.hpp"

#include <glibmm/main.h>

#include <coroutine>
#include <memory>
#include <utility>

#include "engine/glib_handles.hpp"

namespace lumarex::ui {
namespace {

// Owned by the coroutine through shared pointers; the unmap and finishAtIdle callbacks hold weak
// ones, so they can't prolong its life.
struct AfterFrameWait {
  bool done = false;
  std::coroutine_handle<> waiter;
  glib::SignalHandler afterPaint;
  sigc::connection unmapped;
  sigc::connection idle;

  ~AfterFrameWait() {
    unmapped.disconnect();
    idle.disconnect();
  }

  void finish() {
    if (done) return;
    done = true;
    afterPaint.reset();
    unmapped.disconnect();
    idle.disconnect();
    // The resume comes last, with the handle already cleared, because the resumed coroutine may
    // release this wait; no member is touched afterwards.
    if (auto h = std::exchange(waiter, {})) h.resume();
  }

  // Resuming inside the paint or an unmap handler would run the caller's
  // code in the middle of GTK's own work; the next idle step is clean.
  static void finishAtIdle(const std::shared_ptr<AfterFrameWait>& wait) {
    // If paint and unmap both happen before the idle step, the second finds it pending and adds
    // nothing.
    if (wait->done || wait->idle.connected()) return;
    std::weak_ptr<AfterFrameWait> weak = wait;
    wait->idle = Glib::signal_idle().connect([weak] {
      if (auto alive = weak.lock()) alive->finish();
      return false;
    });
  }
};

struct AfterFrameAwaiter {
  std::shared_ptr<AfterFrameWait> wait;
  bool await_ready() const noexcept { return wait->done; }
  void await_suspend(std::coroutine_handle<> h) { wait->waiter = h; }
  void await_resume() const noexcept {}
  // Runs when a suspended coroutine is destroyed too; clearing the handle keeps a later finish()
  // from resuming a dead frame.
  ~AfterFrameAwaiter() {
    if (wait && !wait->done) wait->waiter = {};
  }
};

void onAfterPaint(GdkFrameClock*, gpointer data) {
  // The handler is disconnected before the wait goes, so `data` is alive.
  auto* wait = static_cast<AfterFrameWait*>(data);
  wait->afterPaint.reset();
  if (wait->idle.connected() || wait->done) return;
  // The raw pointer holds because the wait's destructor disconnects `idle`.
  wait->idle = Glib::signal_idle().connect([wait] {
    wait->finish();
    return false;
  });
}

}  // namespace

Task<void> afterFrame(Gtk::Widget& widget) {
  auto wait = std::make_shared<AfterFrameWait>();
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
  if (clock == nullptr || !widget.get_mapped()) {
    AfterFrameWait::finishAtIdle(wait);
  } else {
    wait->afterPaint =
        glib::SignalHandler(clock, g_signal_connect(clock, "after-paint", G_CALLBACK(onAfterPaint), wait.get()));
    std::weak_ptr<AfterFrameWait> weak = wait;
    wait->unmapped = widget.signal_unmap().connect([weak] {
      if (auto alive = weak.lock()) AfterFrameWait::finishAtIdle(alive);
    });
    // An idle window might not paint by itself, so a draw and a paint phase are requested after
    // the handlers are connected.
    widget.queue_draw();
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
  }
  co_await AfterFrameAwaiter{wait};
}

}  // namespace lumarex::ui
