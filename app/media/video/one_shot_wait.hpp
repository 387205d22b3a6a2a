#pragma once

#include <chrono>
#include <coroutine>
#include <memory>

#include "core/timers.hpp"

namespace lumarex {

// A signal that fires at most once, awaited by at most one coroutine on the
// loop of the thread that made it, with a time limit. Firing, from that
// loop, resumes the waiter as a later loop step, never inside the firing
// call. A waiter destroyed while it waits is forgotten, not resumed.
class OneShotSignal {
 public:
  struct State {
    bool fired = false;
    bool timedOut = false;
    bool abandoned = false;
    bool resumeScheduled = false;
    std::coroutine_handle<> waiting;
  };

  OneShotSignal() : state_(std::make_shared<State>()) {}

  void fire();
  bool fired() const { return state_->fired; }

  class Awaiter {
   public:
    Awaiter(std::shared_ptr<State> state, Timers& timers, std::chrono::milliseconds limit)
        : state_(std::move(state)), timers_(timers), limit_(limit) {}
    Awaiter(const Awaiter&) = delete;
    Awaiter& operator=(const Awaiter&) = delete;
    ~Awaiter();
    bool await_ready() const noexcept { return state_->fired; }
    void await_suspend(std::coroutine_handle<> waiting);
    // True when fired, false when the limit came first.
    bool await_resume() noexcept;

   private:
    std::shared_ptr<State> state_;
    Timers& timers_;
    std::chrono::milliseconds limit_;
    Timer timer_;
  };

  // Awaits the signal for at most `limit`; answers whether it fired.
  [[nodiscard]] Awaiter wait(Timers& timers, std::chrono::milliseconds limit) { return Awaiter(state_, timers, limit); }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace lumarex
