#pragma once

#include <glib.h>

#include <atomic>
#include <concepts>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "core/cancelled.hpp"
#include "core/main_context.hpp"
#include "core/worker_lanes.hpp"

namespace lumarex {

// A job for `onWorker`: called with no argument, or with a std::stop_token
// that it checks between its steps.
template <typename F>
concept WorkerJob = std::invocable<F&> || std::invocable<F&, std::stop_token>;

// How a job waits for its thread and when it is given up.
struct WorkerOptions {
  Priority priority = Priority::normal;
  // Once this stops, a job that has not started never runs (the awaiter gets
  // Cancelled) and a running job that takes a stop token sees it stop. Tie it
  // to a screen with `Generation::stopToken()` or to an owner with
  // `LifeGuard::stopToken()`.
  std::stop_token stop;
};

namespace detail {

template <typename F>
decltype(auto) callJob(F& fn, std::stop_token stop) {
  if constexpr (std::invocable<F&, std::stop_token>) {
    return fn(std::move(stop));
  } else {
    return fn();
  }
}

template <typename F>
using JobResult = decltype(callJob(std::declval<F&>(), std::stop_token()));

template <typename R>
struct WorkerOutcome {
  std::optional<R> value;
  std::exception_ptr error;
  void set(auto& fn, std::stop_token stop) { value.emplace(callJob(fn, std::move(stop))); }
  R take() {
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
};

template <>
struct WorkerOutcome<void> {
  std::exception_ptr error;
  void set(auto& fn, std::stop_token stop) { callJob(fn, std::move(stop)); }
  void take() {
    if (error) std::rethrow_exception(error);
  }
};

// Whoever moves a job out of `queued` owns its ending: the worker that starts
// it, or the stop that cancels it before it starts. Exactly one of them wakes
// the waiting coroutine.
enum class JobPhase { queued, running, cancelled };

// Shared between the waiting coroutine (on its home context), the worker and
// whoever stops the job. The coroutine frame may be destroyed while the job
// waits or runs; `abandoned` is then set (on the home thread, where it is also
// read) and the outcome is dropped instead of resuming a dead frame.
template <typename R>
struct WorkerState {
  WorkerOutcome<R> outcome;
  std::coroutine_handle<> waiting;
  bool abandoned = false;
  std::atomic<JobPhase> phase{JobPhase::queued};
  std::stop_source stop;
  glib::MainContext home;

  WorkerState() = default;
  WorkerState(const WorkerState&) = delete;
  WorkerState& operator=(const WorkerState&) = delete;

  bool leaveQueue(JobPhase to) {
    JobPhase expected = JobPhase::queued;
    return phase.compare_exchange_strong(expected, to);
  }

  static void wake(std::shared_ptr<WorkerState> state) {
    GMainContext* context = state->home.get();
    postTo(context, [state = std::move(state)] {
      if (!state->abandoned) state->waiting.resume();
    });
  }
};

// Passes a stop from the caller's token on to the job's own source.
struct ForwardStop {
  std::stop_source target;
  void operator()() { target.request_stop(); }
};

// Gives up a job that is still queued when its stop comes.
template <typename R>
struct CancelQueued {
  std::shared_ptr<WorkerState<R>> state;
  void operator()() {
    if (state->leaveQueue(JobPhase::cancelled)) WorkerState<R>::wake(state);
  }
};

template <typename F>
class WorkerAwaiter {
 public:
  using Result = JobResult<F>;

  WorkerAwaiter(WorkerPool& pool, F fn, WorkerOptions options)
      : pool_(pool), fn_(std::move(fn)), options_(std::move(options)) {}
  WorkerAwaiter(const WorkerAwaiter&) = delete;
  WorkerAwaiter& operator=(const WorkerAwaiter&) = delete;
  WorkerAwaiter(WorkerAwaiter&&) = default;
  // Runs when the awaiting coroutine goes on or its frame is destroyed; in
  // the second case the job is stopped: dropped if queued, told if running.
  ~WorkerAwaiter() {
    forward_.reset();
    if (!state_) return;
    state_->abandoned = true;
    state_->stop.request_stop();
    cancel_.reset();
  }

  bool await_ready() const noexcept { return options_.stop.stop_requested(); }

  void await_suspend(std::coroutine_handle<> waiting) {
    state_ = std::make_shared<WorkerState<Result>>();
    state_->waiting = waiting;
    state_->home = currentContextRef();
    cancel_ = std::make_unique<std::stop_callback<CancelQueued<Result>>>(state_->stop.get_token(),
                                                                         CancelQueued<Result>{state_});
    if (options_.stop.stop_possible()) {
      forward_ = std::make_unique<std::stop_callback<ForwardStop>>(options_.stop, ForwardStop{state_->stop});
    }
    pool_.post(
        [state = state_, fn = std::move(fn_)]() mutable {
          if (!state->leaveQueue(JobPhase::running)) return;
          try {
            state->outcome.set(fn, state->stop.get_token());
          } catch (...) {
            state->outcome.error = std::current_exception();
          }
          WorkerState<Result>::wake(std::move(state));
        },
        options_.priority);
  }

  Result await_resume() {
    if (!state_ || state_->phase.load() == JobPhase::cancelled) throw Cancelled();
    return state_->outcome.take();
  }

 private:
  WorkerPool& pool_;
  F fn_;
  WorkerOptions options_;
  std::shared_ptr<WorkerState<Result>> state_;
  std::unique_ptr<std::stop_callback<CancelQueued<Result>>> cancel_;
  std::unique_ptr<std::stop_callback<ForwardStop>> forward_;
};

}  // namespace detail

// Runs `fn` on a thread of `pool` and resumes the awaiting coroutine on the
// context it was suspended on (the UI thread's loop), with fn's value or the
// exception that escaped it. `fn` and its captures are moved to the worker:
// give it copies, never references to UI state. If the awaiting coroutine is
// destroyed first, it is never resumed and the job is stopped.
template <WorkerJob F>
[[nodiscard]] auto onWorker(WorkerPool& pool, F fn, WorkerOptions options = {}) {
  return detail::WorkerAwaiter<F>(pool, std::move(fn), std::move(options));
}

// The same on the process's pool for `lane`.
template <WorkerJob F>
[[nodiscard]] auto onWorker(Lane lane, F fn, WorkerOptions options = {}) {
  return onWorker(WorkerLanes::process().pool(lane), std::move(fn), std::move(options));
}

// The same on the process's CPU lane: for decoding, hashing and other work
// that keeps a core busy. Work that waits on files, peers or other processes
// belongs on `Lane::io`.
template <WorkerJob F>
[[nodiscard]] auto onWorker(F fn, WorkerOptions options = {}) {
  return onWorker(Lane::cpu, std::move(fn), std::move(options));
}

}  // namespace lumarex
