/*
 * Simulates time with two stored clocks and a map of timers keyed by id, and runs callbacks
 * synchronously inside `advance`. `once` and `every` both go through `start`, which sets the due
 * time from the monotonic clock, so changing the wall clock alone moves no timer. A zero period
 * marks an entry as one-shot.
 */
#include "core/testing/manual_time.hpp"

#include <algorithm>

namespace lumarex {

ManualTime::ManualTime(WallTime start) : wall_(start) {}

Timer ManualTime::once(Duration after, std::function<void()> fn) {
  return start(after, Duration::zero(), std::move(fn));
}

Timer ManualTime::every(Duration period, std::function<void()> fn) {
  // At least 1 ms between repeats: a zero period would read as one-shot.
  return start(period, std::max(period, Duration(1)), std::move(fn));
}

Timer ManualTime::start(Duration after, Duration period, std::function<void()> fn) {
  auto id = nextId_++;
  timers_.emplace(id, Entry{mono_ + std::max(after, Duration::zero()), period, std::move(fn)});
  return Timer(this, id);
}

void ManualTime::cancel(std::uint64_t id) {
  timers_.erase(id);
}

bool ManualTime::active(std::uint64_t id) const {
  return timers_.count(id) != 0;
}

void ManualTime::moveTo(MonotonicTime t) {
  wall_ += std::chrono::duration_cast<WallTime::duration>(t - mono_);
  mono_ = t;
}

void ManualTime::advance(std::chrono::milliseconds by) {
  const MonotonicTime target = mono_ + by;
  // The map is searched afresh each round because a callback may start or cancel timers; a new one
  // due by `target` fires in this same call. With a 30 ms repeat, advancing by 100 fires at 30, 60
  // and 90, then the clock ends at 100.
  for (;;) {
    // Earliest due time first; the map's id order breaks ties by start order.
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second.due <= target && (next == timers_.end() || it->second.due < next->second.due)) next = it;
    }
    if (next == timers_.end()) break;
    moveTo(std::max(mono_, next->second.due));
    std::function<void()> fn;
    if (next->second.period == Duration::zero()) {
      fn = std::move(next->second.fn);
      timers_.erase(next);
    } else {
      // A repeating timer keeps its id, so its handle can still cancel it.
      next->second.due += next->second.period;
      // Copied, since the callback may cancel this timer and erase its entry while running.
      fn = next->second.fn;
    }
    fn();
  }
  moveTo(target);
}

}  // namespace lumarex
