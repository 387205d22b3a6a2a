#pragma once

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "engine/glib_handles.hpp"

namespace lumarex {

class Timers;

// A running timer; cancelled when this handle is destroyed or reassigned.
class Timer {
 public:
  Timer() = default;
  Timer(Timers* owner, std::uint64_t id) : owner_(owner), id_(id) {}
  Timer(Timer&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), id_(std::exchange(other.id_, 0)) {}
  Timer& operator=(Timer&& other) noexcept;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer() { cancel(); }

  void cancel();
  // True while a one-shot timer has not fired yet, or a repeating one runs.
  bool active() const;

 private:
  Timers* owner_ = nullptr;
  std::uint64_t id_ = 0;
};

// Schedules callbacks on the UI thread's loop. The object that starts a timer
// keeps the handle; letting the handle go cancels the timer.
class Timers {
 public:
  using Duration = std::chrono::milliseconds;

  virtual ~Timers() = default;
  [[nodiscard]] virtual Timer once(Duration after, std::function<void()> fn) = 0;
  [[nodiscard]] virtual Timer every(Duration period, std::function<void()> fn) = 0;

 protected:
  friend class Timer;
  virtual void cancel(std::uint64_t id) = 0;
  virtual bool active(std::uint64_t id) const = 0;
};

// Timers on a GLib main context (the calling thread's context when made).
class GLibTimers final : public Timers {
 public:
  GLibTimers();
  ~GLibTimers() override;
  GLibTimers(const GLibTimers&) = delete;
  GLibTimers& operator=(const GLibTimers&) = delete;

  Timer once(Duration after, std::function<void()> fn) override;
  Timer every(Duration period, std::function<void()> fn) override;

 protected:
  void cancel(std::uint64_t id) override;
  bool active(std::uint64_t id) const override;

 private:
  struct Entry;
  Timer start(Duration interval, bool repeat, std::function<void()> fn);
  static int fire(void* data);

  glib::MainContext context_;
  std::uint64_t nextId_ = 1;
  std::map<std::uint64_t, std::unique_ptr<Entry>> entries_;
};

// Suspends the coroutine for `after`; destroying the waiting coroutine
// cancels the timer.
class DelayAwaiter {
 public:
  DelayAwaiter(Timers& timers, Timers::Duration after) : timers_(timers), after_(after) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) {
    timer_ = timers_.once(after_, [waiting] { waiting.resume(); });
  }
  void await_resume() const noexcept {}

 private:
  Timers& timers_;
  Timers::Duration after_;
  Timer timer_;
};

[[nodiscard]] inline DelayAwaiter delay(Timers& timers, Timers::Duration after) {
  return DelayAwaiter(timers, after);
}

}  // namespace lumarex
