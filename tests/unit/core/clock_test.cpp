// The system clock in a build with test hooks: a story's fixed wall time.
#include "core/clock.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/local_time.hpp"
#include "support/time_zone.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;

#ifdef LUMAREX_TEST_HOOKS
// Only test of this program that reads a SystemClock's wall time: the
// variable is read once, by the first reading.
TEST(SystemClockWithTestHooks, EveryClockShowsTheStoryTimeAndTimeRuns) {
  testing::ScopedTimeZone zone("Europe/Berlin");
  ::setenv(kTestNowVariable, "2026-03-14T23:59", 1);
  const SystemClock first;
  const SystemClock second;
  const auto steadyBefore = std::chrono::steady_clock::now();
  const Clock::WallTime a = first.now();
  const Clock::WallTime b = second.now();
  const auto monotonic = first.monotonicNow();
  const auto steadyAfter = std::chrono::steady_clock::now();
  ::unsetenv(kTestNowVariable);

  const auto civil = localtime::toLocal(localtime::fromClock(a));
  EXPECT_EQ(civil.year, 2026);
  EXPECT_EQ(civil.month, 3);
  EXPECT_EQ(civil.day, 14);
  EXPECT_EQ(civil.hour, 23);
  EXPECT_EQ(civil.minute, 59);
  EXPECT_GE(b, a);
  EXPECT_LT(b - a, 1s);
  // The monotonic time is the system's own.
  EXPECT_GE(monotonic, steadyBefore);
  EXPECT_LE(monotonic, steadyAfter);
  // Read once: taking the variable away later changes nothing.
  EXPECT_LT(SystemClock().now() - a, 5s);
  EXPECT_GE(SystemClock().now(), b);
}
#endif

struct ShiftCase {
  std::string text;
  bool accepted;
};

TEST(WallShiftTo, AcceptsOnlyAValidLocalDateAndMinute) {
  testing::ScopedTimeZone zone("Europe/Berlin");
  const Clock::WallTime realNow = std::chrono::sys_days{std::chrono::year{2030} / 1 / 2} + 8h;
  const std::vector<ShiftCase> cases = {
      {"2026-07-15T12:00", true},
      {"2024-02-29T00:00", true},
      {"2026-03-14 12:00", false},
      {"2026-3-14T12:00", false},
      {"2026-03-14T12", false},
      {"2026-03-14T12:00Z", false},
      {"2026-02-29T12:00", false},
      {"2026-13-01T12:00", false},
      {"2026-03-14T24:00", false},
      {"2026-03-14T12:60", false},
      {"", false},
      {"tomorrow", false},
      // Skipped by the change to summer time in this zone.
      {"2026-03-29T02:30", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto shift = wallShiftTo(c.text, realNow);
    ASSERT_EQ(shift.has_value(), c.accepted);
    if (!shift) continue;
    const auto civil = localtime::toLocal(localtime::fromClock(realNow + *shift));
    EXPECT_EQ(localtime::formatLocal(localtime::fromClock(realNow + *shift)).substr(0, 16), c.text);
    EXPECT_EQ(civil.second, 0);
  }
  // Summer time: 12:00 in Berlin is 10:00 UTC.
  const auto summer = wallShiftTo("2026-07-15T12:00", realNow);
  ASSERT_TRUE(summer);
  EXPECT_EQ(realNow + *summer, Clock::WallTime(std::chrono::sys_days{std::chrono::year{2026} / 7 / 15} + 10h));
}

}  // namespace
}  // namespace lumarex
