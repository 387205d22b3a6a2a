#pragma once

#include <glib.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/log.hpp"
#include "core/main_context.hpp"
#include "core/task.hpp"
#include "core/worker_pool.hpp"

namespace lumarex {

namespace detail {

template <typename R>
struct WorkerOutcome {
  std::optional<R> value;
  std::exception_ptr error;
  void set(auto& fn) { value.emplace(fn()); }
  R take() {
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
};

template <>
struct WorkerOutcome<void> {
  std::exception_ptr error;
  void set(auto& fn) { fn(); }
  void take() {
    if (error) std::rethrow_exception(error);
  }
};

// Shared between the waiting coroutine (UI thread) and the worker. The
// coroutine frame may be destroyed while the job runs; `abandoned` is then set
// and the result is dropped instead of resuming a dead frame.
template <typename R>
struct WorkerState {
  WorkerOutcome<R> outcome;
  std::coroutine_handle<> waiting;
  bool abandoned = false;
};

template <typename F>
class WorkerAwaiter {
 public:
  using Result = std::invoke_result_t<F&>;

  WorkerAwaiter(WorkerPool& pool, F fn) : pool_(pool), fn_(std::move(fn)) {}
  WorkerAwaiter(const WorkerAwaiter&) = delete;
  WorkerAwaiter& operator=(const WorkerAwaiter&) = delete;
  WorkerAwaiter(WorkerAwaiter&&) = default;
  ~WorkerAwaiter() {
    if (state_) state_->abandoned = true;
  }

  bool await_ready() const noexcept { return false; }

  void await_suspend(std::coroutine_handle<> waiting) {
    state_ = std::make_shared<WorkerState<Result>>();
    state_->waiting = waiting;
    pool_.post([state = state_, fn = std::move(fn_), home = currentContextRef()]() mutable {
      try {
        state->outcome.set(fn);
      } catch (...) {
        state->outcome.error = std::current_exception();
      }
      postTo(home.get(), [state] {
        if (!state->abandoned) state->waiting.resume();
      });
    });
  }

  Result await_resume() { return state_->outcome.take(); }

 private:
  WorkerPool& pool_;
  F fn_;
  std::shared_ptr<WorkerState<Result>> state_;
};

struct Detached {
  struct promise_type {
    Detached get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept {}
  };
};

template <typename T>
Detached runDetached(Task<T> task, std::string label) {
  try {
    co_await std::move(task);
  } catch (...) {
    log::failure(label, std::current_exception());
  }
}

}  // namespace detail

// Runs `fn` on a worker thread and resumes the awaiting coroutine on the
// context it was suspended on (the UI thread's loop). `fn` and its captures
// are moved to the worker: give it copies, never references to UI state.
template <typename F>
[[nodiscard]] auto onWorker(WorkerPool& pool, F fn) {
  return detail::WorkerAwaiter<F>(pool, std::move(fn));
}

template <typename F>
[[nodiscard]] auto onWorker(F fn) {
  return detail::WorkerAwaiter<F>(WorkerPool::shared(), std::move(fn));
}

// Starts `task` now and lets it run to its end on its own. An error that
// escapes it is logged as one line starting with `label`; it never ends the
// process.
template <typename T>
void spawn(Task<T> task, std::string label = "Background task failed") {
  detail::runDetached(std::move(task), std::move(label));
}

// Drives `task` to its end by running the calling thread's main context; for
// tests, tools and workers, never on the UI thread of the running app.
template <typename T>
T runUntilComplete(Task<T> task) {
  task.start();
  while (!task.done()) iterateCurrentContext(true);
  return task.result();
}

// Lets the loop run other pending steps before the coroutine goes on.
struct YieldAwaiter {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) {
    postTo(currentContextRef().get(), [waiting] { waiting.resume(); });
  }
  void await_resume() const noexcept {}
};
[[nodiscard]] inline YieldAwaiter yieldToLoop() {
  return {};
}

}  // namespace lumarex
