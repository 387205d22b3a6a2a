#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Moments as the user's wall clock shows them. A moment is an instant with
// microsecond precision; its calendar fields come from the local time zone
// (the TZ of the process).
namespace lumarex::localtime {

using Moment = std::chrono::sys_time<std::chrono::microseconds>;

struct CivilTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int microsecond = 0;
};

Moment fromClock(std::chrono::system_clock::time_point t);

// The local calendar fields of a moment.
CivilTime toLocal(Moment moment);

// The moment that the local calendar fields name. Fields out of range roll
// over as the C library does (month 13 is January of the next year).
Moment fromLocal(const CivilTime& civil);

// The first instant at which the local wall clock shows the fields (rolled
// over as above, by whole months and days) or a later time: the one instant
// of an ordinary wall time, the earlier of two when the clock is set back
// over it, and the end of the gap, the first valid instant after it, when
// the clock skips it (a midnight that a change to summer time leaves out).
Moment fromLocalAtOrAfter(const CivilTime& civil);

// The earliest instant at which the local wall clock shows exactly the
// fields (rolled over as above), or none when the clock skips them.
std::optional<Moment> fromLocalExact(const CivilTime& civil);

// The days of a month (1..12) of a proleptic Gregorian year.
int daysInMonth(int year, int month);

// How far local time is ahead of UTC at the moment, in seconds.
std::int64_t utcOffsetSeconds(Moment moment);

// "2024-05-06T07:08:09.123" and, when the microseconds are not zero, three
// more digits ("2024-05-06T07:08:09.123456"); no zone designator.
std::string formatLocal(Moment moment);

// The same form for the UTC calendar fields, with "Z" at the end
// ("2024-05-06T07:08:09.123Z").
std::string formatUtc(Moment moment);

// Times that stored records may hold: 100,000,000 days either side of the
// epoch, in milliseconds. Parsing answers none beyond them.
inline constexpr std::int64_t kMaxTimeMs = 8'640'000'000'000'000;

// ISO 8601 date and time: "YYYY-MM-DD" or "YYYYMMDD" (the year may also be
// written with a sign and up to six digits, "+012345-01-01", as the
// formatters write years outside 0..9999), optionally followed by
// "T" (or a space) and "HH", "HH:MM", "HH:MM:SS" with an optional fraction of
// any length (rounded to microseconds), optionally followed by "Z" or an
// offset "+HH", "+HH:MM", "+HHMM". Without a zone the text is local time.
// Anything else, or fields out of range, gives none.
std::optional<Moment> parse(std::string_view text);

// `parse`, also telling whether the text named a zone ("Z" or an offset).
struct ParsedTime {
  Moment moment;
  bool hadZone = false;
};
std::optional<ParsedTime> parseWithZone(std::string_view text);

}  // namespace lumarex::localtime
