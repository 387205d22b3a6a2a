#pragma once

#include <coroutine>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/cancelled.hpp"
#include "core/log.hpp"
#include "core/main_context.hpp"
#include "core/task.hpp"

namespace lumarex {

// The tasks an object starts for itself, owned by it: a screen, a state holder
// or a painter starts its member coroutines here instead of letting them run
// on their own, and they end with it. When the scope goes, every task still
// waiting is destroyed where it waits, which cancels what it awaits (a worker
// job is told to stop, a timer is cancelled) and resumes nothing afterwards;
// so a member coroutine needs no check that its object still lives after an
// await. Errors that escape a task are logged as `spawn` logs them; a task
// that ends in Cancelled just ends.
//
// The scope is the owner's last member, so it goes first and no task outlives
// the members it reads. A task never destroys its own owner while it runs:
// closing a screen goes through the navigator, which lets the view go in a
// later step. Lives on one thread, the loop's.
class TaskScope {
 public:
  TaskScope() = default;
  TaskScope(const TaskScope&) = delete;
  TaskScope& operator=(const TaskScope&) = delete;
  ~TaskScope() { stopAll(); }

  // Starts `task` now; it runs up to its first wait before this returns.
  template <typename T>
  void start(Task<T> task, std::string label = "Background task failed") {
    launch(drive(std::move(task), std::move(label)), nullptr);
  }

  // Starts `task` now in this scope and hands back a task that waits for its
  // outcome; the waiter goes on as soon as the work ends. The waiter may go
  // first (a screen that closes) without stopping
  // the work: what the work must finish, it finishes while the scope lives.
  // When the scope goes before the work ends, the waiter ends with Cancelled,
  // in a later step. An error nobody waits for any more is logged.
  template <typename T>
  Task<T> run(Task<T> task, std::string label = "Background task failed") {
    auto outcome = std::make_shared<Outcome<T>>();
    outcome->label = std::move(label);
    launch(fill(std::move(task), outcome), outcome->parked);
    return awaitOutcome(Claim<T>(std::move(outcome)));
  }

  // Destroys every task still waiting and stops what they started; the
  // scope can be used again afterwards (a screen that begins anew). Never
  // called from inside one of its own tasks.
  void stopAll() {
    stop_.request_stop();
    stop_ = std::stop_source();
    // A task's frame may start another as it is torn down; those go too.
    while (!tasks_.empty()) {
      auto going = std::move(tasks_);
      tasks_.clear();
      going.clear();
    }
  }

  // Tasks started and not yet ended.
  std::size_t running() const noexcept {
    std::size_t n = 0;
    for (const auto& slot : tasks_) n += slot.over() ? 0 : 1;
    return n;
  }

  // Stops when the scope goes or at `stopAll`: for work handed to a worker
  // that can end early when nobody waits for it any more.
  std::stop_token stopToken() const noexcept { return stop_.get_token(); }

 private:
  template <typename T>
  static Task<void> drive(Task<T> task, std::string label) {
    try {
      // The work's frame goes as soon as it ends; what stays until the
      // next start is this small driver.
      Task<T> work = std::move(task);
      co_await std::move(work);
    } catch (const Cancelled&) {
      // Work that was told to stop has nobody left to tell.
    } catch (...) {
      log::failure(label, std::current_exception());
    }
  }

  struct Nothing {};
  template <typename T>
  struct Outcome {
    std::conditional_t<std::is_void_v<T>, Nothing, std::optional<T>> value;
    std::exception_ptr error;
    std::string label;
    bool done = false;
    bool taken = false;      // the waiter has its answer
    bool abandoned = false;  // the waiting task went without its answer
    std::coroutine_handle<> waiter;
    // Set once the filling frame has handed its answer over and only waits
    // to be destroyed.
    std::shared_ptr<bool> parked = std::make_shared<bool>(false);
  };

  // Hands the answer to the waiter from the filling frame once that frame is
  // suspended, so the waiter goes on at once and may do anything, even end
  // this scope's owner: destroying a parked frame is safe.
  template <typename T>
  struct HandOver {
    Outcome<T>& outcome;
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<>) noexcept {
      *outcome.parked = true;
      return std::exchange(outcome.waiter, {});
    }
    void await_resume() const noexcept {}
  };

  static void logUnheard(const std::exception_ptr& error, const std::string& label) {
    if (!error) return;
    try {
      std::rethrow_exception(error);
    } catch (const Cancelled&) {
      // Work that was told to stop has nobody left to tell.
    } catch (...) {
      log::failure(label, std::current_exception());
    }
  }

  // In the filling frame: when the frame goes before the work ended, the
  // waiter hears Cancelled in a later step, not inside the destruction.
  template <typename T>
  struct GiveUp {
    std::shared_ptr<Outcome<T>> outcome;
    explicit GiveUp(std::shared_ptr<Outcome<T>> o) : outcome(std::move(o)) {}
    GiveUp(const GiveUp&) = delete;
    GiveUp& operator=(const GiveUp&) = delete;
    ~GiveUp() {
      if (outcome->done) return;
      outcome->done = true;
      outcome->error = std::make_exception_ptr(Cancelled());
      if (!outcome->waiter) return;
      postTo(currentContextRef().get(), [outcome = outcome] {
        if (auto waiter = std::exchange(outcome->waiter, {})) waiter.resume();
      });
    }
  };

  template <typename T>
  static Task<void> fill(Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    GiveUp<T> giveUp(outcome);
    try {
      Task<T> work = std::move(task);
      if constexpr (std::is_void_v<T>) {
        co_await std::move(work);
      } else {
        outcome->value.emplace(co_await std::move(work));
      }
    } catch (...) {
      outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (outcome->waiter) {
      co_await HandOver<T>{*outcome};
    } else if (outcome->abandoned) {
      logUnheard(outcome->error, outcome->label);
    }
  }

  // The waiting side's share of an outcome, a parameter of the waiting task
  // so that it goes with that task's frame, awaited or not.
  template <typename T>
  class Claim {
   public:
    explicit Claim(std::shared_ptr<Outcome<T>> outcome) : outcome_(std::move(outcome)) {}
    Claim(Claim&&) noexcept = default;
    Claim& operator=(Claim&&) = delete;
    ~Claim() {
      if (!outcome_ || outcome_->taken) return;
      outcome_->abandoned = true;
      if (outcome_->waiter == waiting_) outcome_->waiter = {};
      if (outcome_->done) logUnheard(outcome_->error, outcome_->label);
    }
    Outcome<T>& outcome() { return *outcome_; }

    bool await_ready() const noexcept { return outcome_->done; }
    void await_suspend(std::coroutine_handle<> waiting) noexcept {
      waiting_ = waiting;
      outcome_->waiter = waiting;
    }
    void await_resume() noexcept {
      waiting_ = {};
      outcome_->taken = true;
    }

   private:
    std::shared_ptr<Outcome<T>> outcome_;
    std::coroutine_handle<> waiting_;
  };

  // Forwards the awaiting to the claim, which outlives the await.
  template <typename T>
  struct ClaimWait {
    Claim<T>& claim;
    bool await_ready() const noexcept { return claim.await_ready(); }
    void await_suspend(std::coroutine_handle<> waiting) noexcept { claim.await_suspend(waiting); }
    void await_resume() noexcept { claim.await_resume(); }
  };

  template <typename T>
  static Task<T> awaitOutcome(Claim<T> claim) {
    co_await ClaimWait<T>{claim};
    Outcome<T>& outcome = claim.outcome();
    if (outcome.error) std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>) co_return std::move(*outcome.value);
  }

  struct Slot {
    Task<void> task;
    std::shared_ptr<const bool> parked;  // for work started by `run`
    bool over() const noexcept { return task.done() || (parked && *parked); }
  };

  void launch(Task<void> task, std::shared_ptr<const bool> parked) {
    std::erase_if(tasks_, [](const Slot& slot) { return slot.over(); });
    tasks_.push_back(Slot{std::move(task), std::move(parked)});
    // The list may grow while the task runs (it may start others); starting
    // touches nothing of the task after resuming it, so that is safe.
    tasks_.back().task.start();
  }

  std::vector<Slot> tasks_;
  std::stop_source stop_;
};

}  // namespace lumarex
