#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace lumarex {

template <typename T = void>
class Task;

namespace detail {

struct TaskPromiseBase {
  std::coroutine_handle<> continuation;
  std::exception_ptr error;
  bool taken = false;

  // A task's outcome is handed out once: its value is moved to the first
  // taker, so a second taker would read what is left of it.
  void claim() {
    if (taken) throw std::logic_error("task result already taken");
    taken = true;
  }

  std::suspend_always initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <typename Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> done) noexcept {
      auto next = done.promise().continuation;
      return next ? next : std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <typename T>
struct TaskPromise : TaskPromiseBase {
  std::optional<T> value;

  Task<T> get_return_object() noexcept;
  template <typename U>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
  T take() {
    claim();
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
};

template <>
struct TaskPromise<void> : TaskPromiseBase {
  Task<void> get_return_object() noexcept;
  void return_void() noexcept {}
  void take() {
    claim();
    if (error) std::rethrow_exception(error);
  }
};

}  // namespace detail

// A lazy coroutine: nothing runs until it is awaited (or started). Its value,
// or the exception that escaped it, reaches whoever awaits it, once: only an
// rvalue can be awaited (`co_await std::move(task)` for a named one), and a
// second await or `result()` throws std::logic_error.
template <typename T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::TaskPromise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle handle) : handle_(handle) {}
  Task(Task&& other) noexcept
      : handle_(std::exchange(other.handle_, {})), started_(std::exchange(other.started_, false)) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, {});
      started_ = std::exchange(other.started_, false);
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool valid() const noexcept { return static_cast<bool>(handle_); }
  bool done() const noexcept { return handle_ && handle_.done(); }

  // Runs the body up to its first suspension; for drivers such as spawn and
  // tests that advance a manual clock. Awaiting a task starts it too.
  void start() {
    require();
    if (!started_) {
      started_ = true;
      handle_.resume();
    }
  }

  // The value of a finished task; rethrows what escaped it. Hands it out once.
  T result() {
    require();
    if (!handle_.done()) throw std::logic_error("task has not finished");
    return handle_.promise().take();
  }

  auto operator co_await() && noexcept { return Awaiter{this}; }
  // Awaiting a named task would leave it looking whole after its value has
  // been moved out; say `co_await std::move(task)` so the hand-over shows.
  void operator co_await() & = delete;

 private:
  struct Awaiter {
    Task* task;
    bool await_ready() const noexcept { return task->handle_ && task->handle_.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> waiting) {
      task->require();
      // One waiter only: a second would take the place of the first, which
      // would then never resume.
      if (task->handle_.promise().continuation) throw std::logic_error("task is already awaited");
      task->handle_.promise().continuation = waiting;
      if (task->started_) return std::noop_coroutine();
      task->started_ = true;
      return task->handle_;
    }
    T await_resume() {
      task->require();
      return task->handle_.promise().take();
    }
  };

  void require() const {
    if (!handle_) throw std::logic_error("empty task");
  }
  void reset() noexcept {
    if (handle_) handle_.destroy();
    handle_ = {};
  }

  Handle handle_{};
  bool started_ = false;
};

namespace detail {
template <typename T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
  return Task<T>{std::coroutine_handle<TaskPromise<T>>::from_promise(*this)};
}
inline Task<void> TaskPromise<void>::get_return_object() noexcept {
  return Task<void>{std::coroutine_handle<TaskPromise<void>>::from_promise(*this)};
}
}  // namespace detail

}  // namespace lumarex
