#pragma once

#include <coroutine>
#include <exception>
#include <list>
#include <memory>
#include <optional>
#include <utility>

#include "core/main_context.hpp"

namespace lumarex {

// One result that any number of coroutines await on the loop of the thread
// that made it: completing it (once) resumes every waiter as a later loop
// step, with the value or the error. A waiter destroyed while it waits is
// forgotten. Lives on one thread.
template <typename T>
class SharedOutcome {
 public:
  SharedOutcome() : state_(std::make_shared<State>()) {}

  bool done() const { return state_->done; }
  void complete(T value) {
    if (state_->done) return;
    state_->value.emplace(std::move(value));
    finish();
  }
  void fail(std::exception_ptr error) {
    if (state_->done) return;
    state_->error = std::move(error);
    finish();
  }

  class Awaiter;

  bool operator==(const SharedOutcome& other) const { return state_ == other.state_; }

 private:
  struct State {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    std::list<Awaiter*> waiters;
  };

 public:
  class Awaiter {
   public:
    explicit Awaiter(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Awaiter(const Awaiter&) = delete;
    Awaiter& operator=(const Awaiter&) = delete;
    ~Awaiter() {
      if (waiting_) state_->waiters.remove(this);
    }
    bool await_ready() const noexcept { return state_->done; }
    void await_suspend(std::coroutine_handle<> waiting) {
      waiting_ = waiting;
      state_->waiters.push_back(this);
    }
    T await_resume() {
      if (state_->error) std::rethrow_exception(state_->error);
      return *state_->value;
    }

   private:
    std::shared_ptr<State> state_;
    std::coroutine_handle<> waiting_;

    friend class SharedOutcome;
  };

  Awaiter operator co_await() const { return Awaiter(state_); }

 private:
  // The waiters are resumed in a later loop step, one after another; one
  // whose frame was destroyed meanwhile has left the list.
  void finish() {
    state_->done = true;
    postTo(currentContextRef().get(), [state = state_] {
      while (!state->waiters.empty()) {
        Awaiter* next = state->waiters.front();
        state->waiters.pop_front();
        auto waiting = std::exchange(next->waiting_, nullptr);
        waiting.resume();
      }
    });
  }

  std::shared_ptr<State> state_;
};

}  // namespace lumarex
