#pragma once

#include <glib.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/cancelled.hpp"
#include "core/generation.hpp"
#include "core/log.hpp"
#include "core/main_context.hpp"
#include "core/on_worker.hpp"
#include "core/task.hpp"

namespace lumarex {

namespace detail {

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
  } catch (const Cancelled&) {
    // Work that was told to stop has nobody left to tell.
  } catch (...) {
    log::failure(label, std::current_exception());
  }
}

}  // namespace detail

// Starts `task` now and lets it run to its end on its own. An error that
// escapes it is logged as one line starting with `label`; it never ends the
// process. A task that ends in Cancelled just ends.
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

// Lets the loop run other pending steps before the coroutine goes on. A
// coroutine destroyed while it waits is forgotten: the step finds it gone.
class YieldAwaiter {
 public:
  YieldAwaiter() = default;
  YieldAwaiter(const YieldAwaiter&) = delete;
  YieldAwaiter& operator=(const YieldAwaiter&) = delete;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) {
    postTo(currentContextRef().get(), [life = life_.token(), waiting] {
      if (life) waiting.resume();
    });
  }
  void await_resume() const noexcept {}

 private:
  LifeGuard life_;
};
[[nodiscard]] inline YieldAwaiter yieldToLoop() {
  return {};
}

}  // namespace lumarex
