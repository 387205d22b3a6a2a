#pragma once

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/task.hpp"
#include "core/timers.hpp"

namespace lumarex {

// Work that runs from the moment it is made and is waited for in slices:
// `finishedWithin` waits up to a limit and answers whether the work has ended,
// without giving it up, so the same work can be waited for again. Destroying
// the StartedTask before the work ends destroys the work's coroutine, which
// cancels whatever it awaits; a late answer then reaches nobody. Lives on one
// thread, the loop's; the timers run there too.
template <typename T>
class StartedTask {
 public:
  explicit StartedTask(Task<T> work) : state_(std::make_unique<State>()) {
    driver_ = drive(std::move(work), state_.get());
    driver_.start();
  }
  StartedTask(StartedTask&&) noexcept = default;
  StartedTask& operator=(StartedTask&&) = delete;
  StartedTask(const StartedTask&) = delete;
  StartedTask& operator=(const StartedTask&) = delete;
  // The work goes before the state it writes into.
  ~StartedTask() { driver_ = Task<void>(); }

  bool finished() const noexcept { return state_->finished; }

  // Resumes the caller when the work ends or `limit` has passed, whichever
  // comes first; answers whether the work has ended.
  [[nodiscard]] auto finishedWithin(Timers& timers, Timers::Duration limit) { return Within(*state_, timers, limit); }

  // Resumes the caller when the work ends, however long that takes; at once
  // when it has. Like finishedWithin, one waiter at a time.
  [[nodiscard]] auto ended() { return Ended(*state_); }

  // The outcome of ended work; rethrows what escaped it. Once.
  T take() {
    if (state_->error) std::rethrow_exception(std::exchange(state_->error, nullptr));
    if constexpr (!std::is_void_v<T>) return std::move(*state_->value);
  }

 private:
  struct Empty {};
  struct State {
    std::conditional_t<std::is_void_v<T>, Empty, std::optional<T>> value;
    std::exception_ptr error;
    bool finished = false;
    std::coroutine_handle<> waiter;
  };

  // Hands control to whoever waits, if anyone, and stays suspended there;
  // the driver is destroyed with the StartedTask, never resumed again.
  struct HandBack {
    State& state;
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<>) noexcept {
      if (auto waiter = std::exchange(state.waiter, {})) return waiter;
      return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
  };

  static Task<void> drive(Task<T> work, State* state) {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(work);
      } else {
        state->value.emplace(co_await std::move(work));
      }
    } catch (...) {
      state->error = std::current_exception();
    }
    state->finished = true;
    co_await HandBack{*state};
  }

  class Within {
   public:
    Within(State& state, Timers& timers, Timers::Duration limit) : state_(state), timers_(timers), limit_(limit) {}
    Within(const Within&) = delete;
    Within& operator=(const Within&) = delete;
    // A waiter destroyed while it waits is forgotten, so the work never
    // resumes a frame that is gone.
    ~Within() {
      if (waiting_ && state_.waiter == waiting_) state_.waiter = {};
    }

    bool await_ready() const noexcept { return state_.finished; }
    void await_suspend(std::coroutine_handle<> waiting) {
      waiting_ = waiting;
      state_.waiter = waiting;
      timer_ = timers_.once(limit_, [this] {
        if (auto waiter = std::exchange(state_.waiter, {})) waiter.resume();
      });
    }
    bool await_resume() {
      timer_.cancel();
      state_.waiter = {};
      waiting_ = {};
      return state_.finished;
    }

   private:
    State& state_;
    Timers& timers_;
    Timers::Duration limit_;
    Timer timer_;
    std::coroutine_handle<> waiting_;
  };

  class Ended {
   public:
    explicit Ended(State& state) : state_(state) {}
    Ended(const Ended&) = delete;
    Ended& operator=(const Ended&) = delete;
    // A waiter destroyed while it waits is forgotten, as in Within.
    ~Ended() {
      if (waiting_ && state_.waiter == waiting_) state_.waiter = {};
    }

    bool await_ready() const noexcept { return state_.finished; }
    void await_suspend(std::coroutine_handle<> waiting) noexcept {
      waiting_ = waiting;
      state_.waiter = waiting;
    }
    void await_resume() noexcept { waiting_ = {}; }

   private:
    State& state_;
    std::coroutine_handle<> waiting_;
  };

  std::unique_ptr<State> state_;
  Task<void> driver_;
};

}  // namespace lumarex
