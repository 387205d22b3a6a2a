/*
 * A repeating timer compares the time of the last recorded activity with the monotonic clock and
 * cancels itself at the first stall, so onStall runs at most once.
 */
#include "services/sync/transfer_watchdog.hpp"

namespace lumarex {

TransferWatchdog::TransferWatchdog(const Clock& clock, Timers& timers, std::function<void()> onStall,
                                   std::chrono::milliseconds limit, std::chrono::milliseconds checkEvery)
    : clock_(clock),
      timers_(timers),
      onStall_(std::move(onStall)),
      limit_(limit),
      checkEvery_(checkEvery),
      lastActivity_(clock.monotonicNow().time_since_epoch().count()) {}

void TransferWatchdog::start() {
  markActivity();
  // After a stall the flag keeps a later start from arming the timer again.
  if (timer_.active() || stalled_) return;
  timer_ = timers_.every(checkEvery_, [this] { check(); });
}

void TransferWatchdog::markActivity() {
  // Relaxed order is enough, since the count stands alone and publishes no other data.
  lastActivity_.store(clock_.monotonicNow().time_since_epoch().count(), std::memory_order_relaxed);
}

void TransferWatchdog::stop() {
  timer_.cancel();
}

void TransferWatchdog::check() {
  const Clock::MonotonicTime last{Clock::MonotonicTime::duration(lastActivity_.load(std::memory_order_relaxed))};
  if (clock_.monotonicNow() - last <= limit_) return;
  stalled_ = true;
  timer_.cancel();
  // The callback may end the transfer and with it this watchdog's owner.
  if (auto onStall = onStall_) onStall();
}

}  // namespace lumarex
