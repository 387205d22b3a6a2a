#pragma once

#include <atomic>
#include <chrono>
#include <functional>

#include "core/clock.hpp"
#include "core/timers.hpp"

namespace lumarex {

// Notices a byte transfer that stopped moving: once started it looks every
// `checkEvery` (10 s) and, when more than `limit` (120 s) passed since the
// last activity, sets `stalled`, stops looking and calls `onStall` once. It
// measures on the monotonic clock, so a change of the time of day never
// looks like a stall. Start, stop and the stall callback belong to the
// owner's thread; `markActivity` may be called from any thread (the HTTP
// thread feeds it per chunk).
class TransferWatchdog {
 public:
  TransferWatchdog(const Clock& clock, Timers& timers, std::function<void()> onStall,
                   std::chrono::milliseconds limit = std::chrono::seconds(120),
                   std::chrono::milliseconds checkEvery = std::chrono::seconds(10));
  TransferWatchdog(const TransferWatchdog&) = delete;
  TransferWatchdog& operator=(const TransferWatchdog&) = delete;

  // Marks activity now and starts looking, unless it looks already.
  void start();
  void markActivity();
  // Stops looking; safe to call repeatedly.
  void stop();
  // Set once a stall was noticed; never reset.
  bool stalled() const { return stalled_; }

 private:
  void check();

  const Clock& clock_;
  Timers& timers_;
  std::function<void()> onStall_;
  std::chrono::milliseconds limit_;
  std::chrono::milliseconds checkEvery_;
  std::atomic<Clock::MonotonicTime::rep> lastActivity_;
  Timer timer_;
  bool stalled_ = false;
};

}  // namespace lumarex
