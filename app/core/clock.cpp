/*
 * Supplies wall time as the system clock plus a shift that stays fixed for the process. Without
 * LUMAREX_TEST_HOOKS the shift is zero; with it, the first reading derives the shift from the
 * environment variable through wallShiftTo, and later readings reuse it. Parsing checks the layout
 * first, then the digits, then the calendar ranges, and last converts to an instant.
 */
#include "core/clock.hpp"

#include <cstdlib>
#include <string>

#include "core/local_time.hpp"
#include "core/log.hpp"

namespace lumarex {
namespace {

#ifdef LUMAREX_TEST_HOOKS
Clock::WallTime::duration readTestShift() {
  const char* value = std::getenv(kTestNowVariable);
  if (value == nullptr) return {};
  const auto shift = wallShiftTo(value, std::chrono::system_clock::now());
  if (!shift) {
    log::warning(std::string(kTestNowVariable) + " is not a local date and time (YYYY-MM-DDTHH:MM); ignored");
    return {};
  }
  return *shift;
}
#endif

Clock::WallTime::duration wallShift() {
#ifdef LUMAREX_TEST_HOOKS
  static const Clock::WallTime::duration shift = readTestShift();
  return shift;
#else
  return {};
#endif
}

// Has no bounds check of its own: from + count must not pass the end of the text, which
// wallShiftTo ensures by testing the length first.
bool digitsAt(std::string_view text, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Expects characters that digitsAt has accepted; "07" gives 0 * 10 + 7 = 7.
int numberAt(std::string_view text, std::size_t from, std::size_t count) {
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

}  // namespace

Clock::WallTime SystemClock::now() const {
  // The shift first: the first reading works it out from the time then, and
  // a time read before it would put this reading behind the story's time.
  const Clock::WallTime::duration shift = wallShift();
  return std::chrono::system_clock::now() + shift;
}

std::optional<Clock::WallTime::duration> wallShiftTo(std::string_view text, Clock::WallTime realNow) {
  // YYYY-MM-DDTHH:MM
  if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':') return std::nullopt;
  if (!digitsAt(text, 0, 4) || !digitsAt(text, 5, 2) || !digitsAt(text, 8, 2) || !digitsAt(text, 11, 2) ||
      !digitsAt(text, 14, 2))
    return std::nullopt;
  localtime::CivilTime civil;
  civil.year = numberAt(text, 0, 4);
  civil.month = numberAt(text, 5, 2);
  civil.day = numberAt(text, 8, 2);
  civil.hour = numberAt(text, 11, 2);
  civil.minute = numberAt(text, 14, 2);
  // The month is tested before daysInMonth is called, so a month such as 13 never reaches it.
  if (civil.month < 1 || civil.month > 12 || civil.day < 1 ||
      civil.day > localtime::daysInMonth(civil.year, civil.month) || civil.hour > 23 || civil.minute > 59)
    return std::nullopt;
  const auto target = localtime::fromLocalExact(civil);
  if (!target) return std::nullopt;
  // A target of 09:00 against a real 08:30 gives plus 30 minutes; a target in the past gives a
  // negative shift.
  return std::chrono::duration_cast<Clock::WallTime::duration>(*target - localtime::fromClock(realNow));
}

}  // namespace lumarex
