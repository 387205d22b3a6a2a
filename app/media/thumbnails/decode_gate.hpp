#pragma once

#include <glib.h>

#include <coroutine>
#include <list>
#include <mutex>

#include "core/generation.hpp"

namespace lumarex {

// Lets one holder through at a time; the others wait, without a thread, in
// the order they came. A waiter resumes on the loop it waited on, as a later
// step of that loop. Usable from the loops of several threads; the gate
// must outlive its passes and waiters.
class DecodeGate {
 public:
  class Pass {
   public:
    Pass() = default;
    explicit Pass(DecodeGate* gate) : gate_(gate) {}
    Pass(Pass&& other) noexcept;
    Pass& operator=(Pass&& other) noexcept;
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    ~Pass() { release(); }

    void release();

   private:
    DecodeGate* gate_ = nullptr;
  };

  class Waiter {
   public:
    explicit Waiter(DecodeGate& gate) : gate_(gate) {}
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;
    ~Waiter();

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> waiting);
    Pass await_resume();

   private:
    friend class DecodeGate;
    void grant();

    DecodeGate& gate_;
    std::coroutine_handle<> waiting_;
    GMainContext* context_ = nullptr;
    std::list<Waiter*>::iterator entry_;
    LifeGuard life_;
    bool queued_ = false;
    bool granted_ = false;
  };

  DecodeGate() = default;
  DecodeGate(const DecodeGate&) = delete;
  DecodeGate& operator=(const DecodeGate&) = delete;

  // co_await gate.enter() gives a Pass; the way is free again when it is
  // destroyed.
  [[nodiscard]] Waiter enter() { return Waiter(*this); }

  bool busy() const;
  std::size_t waiting() const;

 private:
  void passOn();

  mutable std::mutex mutex_;
  bool busy_ = false;
  std::list<Waiter*> waiters_;
};

// Full-size decodes of HEIF pictures take about 150 MB each inside the
// decoder; the process runs one of them at a time.
DecodeGate& fullSizeHeifDecodeGate();

}  // namespace lumarex
