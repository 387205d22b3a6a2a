#pragma once

#include <glib.h>

#include <coroutine>
#include <list>
#include <memory>
#include <utility>

#include "core/generation.hpp"
#include "core/main_context.hpp"

namespace lumarex {

// A first-come, first-served turn for coroutines on one loop: at most one
// holder at a time, the others wait in arrival order. The next waiter is
// resumed as a later loop step, never from inside the releasing call.
// The queue must outlive every turn and every waiter.
class AsyncQueue {
 public:
  class Turn {
   public:
    Turn() = default;
    explicit Turn(AsyncQueue* queue) : queue_(queue) {}
    Turn(Turn&& other) noexcept : queue_(std::exchange(other.queue_, nullptr)) {}
    Turn& operator=(Turn&& other) noexcept {
      if (this != &other) {
        release();
        queue_ = std::exchange(other.queue_, nullptr);
      }
      return *this;
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn() { release(); }

    void release() {
      if (auto* queue = std::exchange(queue_, nullptr)) queue->passOn();
    }

   private:
    AsyncQueue* queue_ = nullptr;
  };

  class Waiter {
   public:
    explicit Waiter(AsyncQueue& queue) : queue_(queue) {}
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;
    ~Waiter() {
      if (queued_) queue_.waiters_.erase(entry_);
      // Granted but destroyed before it ran: hand the turn to the next one.
      if (granted_ && !resumed_) {
        life_.revoke();
        queue_.passOn();
      }
    }

    bool await_ready() {
      if (!queue_.busy_) {
        queue_.busy_ = true;
        resumed_ = true;
        return true;
      }
      return false;
    }
    void await_suspend(std::coroutine_handle<> waiting) {
      waiting_ = waiting;
      entry_ = queue_.waiters_.insert(queue_.waiters_.end(), this);
      queued_ = true;
    }
    Turn await_resume() {
      resumed_ = true;
      return Turn(&queue_);
    }

   private:
    friend class AsyncQueue;
    void grant() {
      queued_ = false;
      granted_ = true;
      postTo(currentContextRef().get(), [life = life_.token(), handle = waiting_] {
        if (life) handle.resume();
      });
    }

    AsyncQueue& queue_;
    std::coroutine_handle<> waiting_;
    std::list<Waiter*>::iterator entry_;
    LifeGuard life_;
    bool queued_ = false;
    bool granted_ = false;
    bool resumed_ = false;
  };

  // co_await queue.acquire() gives a Turn; the turn ends when it is destroyed.
  [[nodiscard]] Waiter acquire() { return Waiter(*this); }

  bool busy() const noexcept { return busy_; }

 private:
  void passOn() {
    if (waiters_.empty()) {
      busy_ = false;
      return;
    }
    Waiter* next = waiters_.front();
    waiters_.pop_front();
    next->grant();
  }

  bool busy_ = false;
  std::list<Waiter*> waiters_;
};

}  // namespace lumarex
