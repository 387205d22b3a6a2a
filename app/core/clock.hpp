#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace lumarex {

// Where the time of day and the monotonic time come from, so that tests can
// run on a manual clock.
class Clock {
 public:
  using WallTime = std::chrono::system_clock::time_point;
  using MonotonicTime = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual WallTime now() const = 0;
  virtual MonotonicTime monotonicNow() const = 0;
};

// The system's clocks. A build with test hooks moves the wall time by the
// offset that makes the first reading show the local date and time in
// "LUMAREX_TEST_NOW" ("YYYY-MM-DDTHH:MM"), read once per process, so that a
// story's "today" stays put and every clock of the process agrees; time
// still runs from there. The monotonic time is never moved.
class SystemClock final : public Clock {
 public:
  WallTime now() const override;
  MonotonicTime monotonicNow() const override { return std::chrono::steady_clock::now(); }
};

// The variable a build with test hooks reads for the story's wall time.
inline constexpr const char* kTestNowVariable = "LUMAREX_TEST_NOW";

// How far to move a wall clock that reads `realNow` for it to show the local
// date and time `localDateTime` ("YYYY-MM-DDTHH:MM", nothing else); none when
// the text is not of that form or names no valid local time.
std::optional<Clock::WallTime::duration> wallShiftTo(std::string_view localDateTime, Clock::WallTime realNow);

}  // namespace lumarex
