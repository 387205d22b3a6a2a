#pragma once

#include <cstddef>
#include <exception>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/cancelled.hpp"
#include "core/log.hpp"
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
    reapFinished();
    tasks_.push_back(drive(std::move(task), std::move(label)));
    // The list may grow while the task runs (it may start others), so the
    // new task is started through its own handle, not a reference into it.
    Task<void>& started = tasks_.back();
    started.start();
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
    for (const auto& task : tasks_) n += task.done() ? 0 : 1;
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

  void reapFinished() {
    std::erase_if(tasks_, [](const Task<void>& task) { return task.done(); });
  }

  std::vector<Task<void>> tasks_;
  std::stop_source stop_;
};

}  // namespace lumarex
