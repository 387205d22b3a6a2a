#pragma once

#include <coroutine>
#include <deque>
#include <memory>
#include <utility>

namespace lumarex {

// A lock for coroutines on one loop: holders take turns in the order they
// asked. The lock must outlive everyone who waits for it.
class AsyncLock {
 public:
  class Guard {
   public:
    explicit Guard(AsyncLock* lock) : lock_(lock) {}
    Guard(Guard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (lock_) lock_->release();
    }

   private:
    AsyncLock* lock_;
  };

 private:
  struct Waiter {
    std::coroutine_handle<> handle;
    bool abandoned = false;
  };

 public:
  class Acquire {
   public:
    explicit Acquire(AsyncLock& lock) : lock_(lock) {}
    Acquire(const Acquire&) = delete;
    Acquire& operator=(const Acquire&) = delete;
    ~Acquire() {
      // A waiter whose coroutine is destroyed before its turn passes the
      // turn on when it comes.
      if (waiter_) waiter_->abandoned = true;
    }
    bool await_ready() {
      if (lock_.held_) return false;
      lock_.held_ = true;
      return true;
    }
    void await_suspend(std::coroutine_handle<> handle) {
      waiter_ = std::make_shared<Waiter>(Waiter{handle});
      lock_.waiters_.push_back(waiter_);
    }
    Guard await_resume() {
      waiter_.reset();
      return Guard(&lock_);
    }

   private:
    AsyncLock& lock_;
    std::shared_ptr<Waiter> waiter_;
  };

  // co_await lock.acquire() gives a guard that holds the lock until it goes.
  [[nodiscard]] Acquire acquire() { return Acquire(*this); }
  bool held() const { return held_; }

 private:
  // The next waiter's turn starts as a later step of the loop, so it never
  // runs inside the previous holder's clean-up.
  void release();

  bool held_ = false;
  std::deque<std::shared_ptr<Waiter>> waiters_;
};

}  // namespace lumarex
