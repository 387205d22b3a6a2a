#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "core/clock.hpp"
#include "core/timers.hpp"

namespace lumarex {

// A clock and timers that move only when told to. `advance` walks time
// forward, firing every timer that falls due on the way in order of due time
// (timers due at the same moment in the order they were started), with the
// clock showing each timer's due time while it runs.
class ManualTime final : public Clock, public Timers {
 public:
  explicit ManualTime(WallTime start = WallTime(std::chrono::seconds(1'700'000'000)));

  WallTime now() const override { return wall_; }
  MonotonicTime monotonicNow() const override { return mono_; }

  Timer once(Duration after, std::function<void()> fn) override;
  Timer every(Duration period, std::function<void()> fn) override;

  void advance(std::chrono::milliseconds by);
  // Moves the wall clock alone, as when the user changes the system time.
  void setWallTime(WallTime to) { wall_ = to; }
  std::size_t pendingTimers() const { return timers_.size(); }

 protected:
  void cancel(std::uint64_t id) override;
  bool active(std::uint64_t id) const override;

 private:
  struct Entry {
    MonotonicTime due;
    Duration period;  // zero for a one-shot timer
    std::function<void()> fn;
  };
  Timer start(Duration after, Duration period, std::function<void()> fn);
  void moveTo(MonotonicTime t);

  WallTime wall_;
  MonotonicTime mono_{};
  std::uint64_t nextId_ = 1;
  std::map<std::uint64_t, Entry> timers_;
};

}  // namespace lumarex
