#include "ui/app/clear_screens_behind_lock.hpp"

#include <glibmm/main.h>
#include <gtkmm/box.h>

#include <coroutine>
#include <memory>
#include <utility>

#include "engine/glib_handles.hpp"
#include "ui/toolkit/app_root.hpp"

namespace lumarex::ui {
namespace {

// Resumes its coroutine once: at the end of the next frame or at the limit.
// A coroutine destroyed while it waits is forgotten, not resumed.
class FrameEndAwaiter {
 public:
  FrameEndAwaiter(Gtk::Widget* widget, std::chrono::milliseconds limit)
      : widget_(widget), limit_(limit), state_(std::make_shared<State>()) {}
  FrameEndAwaiter(const FrameEndAwaiter&) = delete;
  FrameEndAwaiter& operator=(const FrameEndAwaiter&) = delete;
  ~FrameEndAwaiter() {
    state_->waiting = {};
    state_->done = true;
    state_->timeout.disconnect();
    state_->afterPaint.reset();
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) {
    auto state = state_;
    state->waiting = waiting;
    state->timeout = Glib::signal_timeout().connect(
        [state] {
          finish(state);
          return false;
        },
        static_cast<unsigned>(limit_.count()));
    GdkFrameClock* clock = widget_ ? gtk_widget_get_frame_clock(widget_->gobj()) : nullptr;
    if (clock) {
      state->afterPaint = glib::SignalHandler(
          clock,
          g_signal_connect_data(
              clock, "after-paint",
              G_CALLBACK(+[](GdkFrameClock*, gpointer data) { finish(*static_cast<std::shared_ptr<State>*>(data)); }),
              new std::shared_ptr<State>(state),
              [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<State>*>(data); }, GConnectFlags(0)));
      gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
    }
  }
  void await_resume() const noexcept {}

 private:
  struct State {
    std::coroutine_handle<> waiting;
    bool done = false;
    glib::SignalHandler afterPaint;
    sigc::connection timeout;
  };

  static void finish(std::shared_ptr<State> state) {
    if (state->done) return;
    state->done = true;
    state->timeout.disconnect();
    // Resume as a loop step of its own, not inside the frame clock's signal;
    // the handler goes in that step too, as it may be running now.
    Glib::signal_idle().connect_once([state] {
      state->afterPaint.reset();
      if (auto waiting = std::exchange(state->waiting, {})) waiting.resume();
    });
  }

  Gtk::Widget* widget_;
  std::chrono::milliseconds limit_;
  std::shared_ptr<State> state_;
};

RouteConfig signInRoute(const Navigator& navigator) {
  const std::string name = "/";
  RouteConfig config;
  if (auto resolved = navigator.routes().resolve(name, {})) {
    config = std::move(*resolved);
  } else {
    // The sign-in screen does not exist yet: an empty page stands in its place.
    config.build = [](Route&) {
      auto page = std::make_unique<Gtk::Box>();
      page->set_name("empty-page");
      return page;
    };
  }
  config.name = name;
  config.kind = RouteKind::page;
  config.transition = std::chrono::milliseconds(0);
  config.reverseTransition = std::chrono::milliseconds(0);
  return config;
}

}  // namespace

Task<void> waitForFrameEnd(Gtk::Widget* widget, std::chrono::milliseconds limit) {
  co_await FrameEndAwaiter(widget, limit);
}

Task<void> clearScreensBehindLock(NavigatorKey key, std::function<void()> emptyImageCache,
                                  std::chrono::milliseconds frameWait) {
  if (Navigator* navigator = key.navigator()) {
    // Pushed at once; its result is of no interest.
    (void)navigator->pushAndRemoveUntil(signInRoute(*navigator), [](const Route&) { return false; });
  }
  if (emptyImageCache) emptyImageCache();
  for (int frame = 0; frame < 2; ++frame) {
    Navigator* navigator = key.navigator();
    co_await waitForFrameEnd(navigator ? &navigator->root() : nullptr, frameWait);
  }
}

}  // namespace lumarex::ui
