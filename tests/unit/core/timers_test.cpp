/*
 * Checks timers on two kinds of clock: GLib timers that need the running main loop, and a manual
 * clock that moves when a test advances it. The GLib tests await a delay on the same timers, so
 * the callbacks run while runUntilComplete waits and the counts are read afterwards.
 */
#include "core/timers.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/async.hpp"
#include "core/testing/manual_time.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;

TEST(GLibTimers, FireOnTheLoopAndACancelledTimerStaysQuiet) {
  GLibTimers timers;
  std::vector<int> fired;
  Timer keep = timers.once(5ms, [&] { fired.push_back(1); });
  Timer dropped = timers.once(1ms, [&] { fired.push_back(2); });
  dropped.cancel();
  auto wait = [&]() -> Task<void> { co_await delay(timers, 30ms); };
  runUntilComplete(wait());
  EXPECT_EQ(fired, std::vector<int>{1});
  EXPECT_FALSE(keep.active());
}

TEST(GLibTimers, ARepeatingTimerCanCancelItselfFromItsCallback) {
  GLibTimers timers;
  int ticks = 0;
  // Declared ahead of its assignment so that the callback can capture it by reference and cancel
  // it on the third tick.
  Timer tick;
  tick = timers.every(1ms, [&] {
    if (++ticks == 3) tick.cancel();
  });
  auto wait = [&]() -> Task<void> { co_await delay(timers, 40ms); };
  runUntilComplete(wait());
  EXPECT_EQ(ticks, 3);
}

TEST(ManualTime, RepeatingTimersAndTheClockMoveTogether) {
  ManualTime time;
  const auto start = time.now();
  std::vector<long> seenAt;
  Timer t = time.every(250ms, [&] {
    seenAt.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(time.now() - start).count());
  });
  time.advance(1s);
  // A single step of one second stops at each due time: the clock reads 250 ms in the first
  // callback, not 1000.
  EXPECT_EQ(seenAt, (std::vector<long>{250, 500, 750, 1000}));
  EXPECT_EQ(time.now() - start, 1s);
  t.cancel();
  time.advance(1s);
  EXPECT_EQ(seenAt.size(), 4u);
}

}  // namespace
}  // namespace lumarex
