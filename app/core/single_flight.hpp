#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <list>
#include <memory>

#include "core/task.hpp"

namespace lumarex {

// At most one run at a time: a caller that arrives while a run is in flight
// does not start another but waits for that run and shares its outcome.
// The SingleFlight must outlive its runs. A run whose caller is destroyed
// before it ends is given up: the callers waiting for it end with Cancelled.
class SingleFlight {
 public:
  bool running() const noexcept { return static_cast<bool>(flight_); }

  Task<void> run(std::function<Task<void>()> work);

  class Join;
  struct Flight {
    bool done = false;
    std::exception_ptr error;
    std::list<Join*> waiters;
  };

  class Join {
   public:
    explicit Join(std::shared_ptr<Flight> flight) : flight_(std::move(flight)) {}
    Join(const Join&) = delete;
    Join& operator=(const Join&) = delete;
    ~Join();
    bool await_ready() const noexcept { return flight_->done; }
    void await_suspend(std::coroutine_handle<> waiting);
    void await_resume() const;
    void wake();

   private:
    std::shared_ptr<Flight> flight_;
    std::coroutine_handle<> waiting_;
    std::list<Join*>::iterator entry_;
    bool queued_ = false;
  };

 private:
  std::shared_ptr<Flight> flight_;
};

}  // namespace lumarex
