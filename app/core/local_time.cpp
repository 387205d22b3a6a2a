/*
 * Converts between microsecond instants, calendar fields and ISO 8601 text. Plain local conversion
 * goes through localtime_r and mktime, while UTC text uses the day arithmetic here and so does not
 * depend on the process's zone. Parsing reads the year first, because the length of its digit run
 * separates the dashed form from the compact one, then moves a cursor over the rest; date and time
 * ranges are checked once the whole text is consumed. The exact local lookups avoid mktime: they
 * count the fields as if they were UTC and search for an instant whose offset gives that count.
 */
#include "core/local_time.hpp"

#include <cstdio>
#include <ctime>

namespace lumarex::localtime {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

// Rounds toward negative infinity where C++ division truncates toward zero: -1 / 1000000 truncates
// to 0, but the remainder and the differing signs lower it to -1. `b` must not be zero.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool atEnd() const { return pos_ == text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }
  bool take(char c) {
    // peek() answers '\0' at the end too, so without atEnd() a '\0' could be taken there and push
    // `pos_` past the text.
    if (peek() != c || atEnd()) return false;
    ++pos_;
    return true;
  }
  // Exactly `count` decimal digits.
  std::optional<int> digits(int count) {
    // The cursor moves only after every digit has passed, so a failed read leaves it in place.
    if (text_.size() - pos_ < static_cast<std::size_t>(count)) return std::nullopt;
    int value = 0;
    for (int i = 0; i < count; ++i) {
      char c = text_[pos_ + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    pos_ += count;
    return value;
  }
  void skip(std::size_t count) { pos_ += count; }
  bool nextIsDigit() const { return !atEnd() && peek() >= '0' && peek() <= '9'; }
  // A fraction of a second of any length, rounded to microseconds.
  std::int64_t fractionMicros() {
    std::int64_t micros = 0;
    int used = 0;
    bool roundUp = false;
    while (nextIsDigit()) {
      int d = text_[pos_++] - '0';
      // The seventh digit alone decides the rounding, half up, and later ones are consumed without
      // effect: "1234565" gives 123457.
      if (used < 6) {
        micros = micros * 10 + d;
        ++used;
      } else if (used == 6) {
        roundUp = d >= 5;
        ++used;
      }
    }
    // Short fractions are scaled up, so "5" gives 500000.
    for (; used < 6; ++used) micros *= 10;
    // Can answer 1000000, as for "9999995"; added to a moment, that carries into the next second.
    return micros + (roundUp ? 1 : 0);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

Moment fromClock(std::chrono::system_clock::time_point t) {
  // Floor goes to the earlier microsecond before the epoch too, where a plain cast would round
  // toward it.
  return std::chrono::floor<microseconds>(t);
}

CivilTime toLocal(Moment moment) {
  std::int64_t micros = moment.time_since_epoch().count();
  // Floor division keeps the microseconds in 0..999999 before the epoch: -1 is second -1 plus
  // 999999.
  std::int64_t secs = floorDiv(micros, kMicrosPerSecond);
  std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  CivilTime civil;
  civil.year = tm.tm_year + 1900;
  civil.month = tm.tm_mon + 1;
  civil.day = tm.tm_mday;
  civil.hour = tm.tm_hour;
  civil.minute = tm.tm_min;
  civil.second = tm.tm_sec;
  civil.microsecond = static_cast<int>(micros - secs * kMicrosPerSecond);
  return civil;
}

Moment fromLocal(const CivilTime& civil) {
  std::tm tm{};
  tm.tm_year = civil.year - 1900;
  tm.tm_mon = civil.month - 1;
  tm.tm_mday = civil.day;
  tm.tm_hour = civil.hour;
  tm.tm_min = civil.minute;
  tm.tm_sec = civil.second;
  // A negative value lets mktime decide whether summer time is in force; 0 would have the fields
  // read as standard time.
  tm.tm_isdst = -1;
  std::time_t t = ::mktime(&tm);
  return Moment(seconds(static_cast<std::int64_t>(t))) + microseconds(civil.microsecond);
}

namespace {

// "YYYY-MM-DDTHH:MM:SS.mmm" and the microseconds when they are not zero; a
// year outside 0..9999 gets a sign and six digits.
std::string formatCivil(const CivilTime& c) {
  char buffer[64];
  int millis = c.microsecond / 1000;
  int micros = c.microsecond % 1000;
  // The width of 7 includes the sign, so 12345 becomes "+012345" and -5 becomes "-000005", forms
  // that readYear accepts.
  const char* yearFormat = (c.year >= 0 && c.year <= 9999) ? "%04d" : "%+07d";
  int n = std::snprintf(buffer, sizeof buffer, yearFormat, c.year);
  std::string out(buffer, static_cast<std::size_t>(n));
  n = std::snprintf(buffer, sizeof buffer, "-%02d-%02dT%02d:%02d:%02d.%03d", c.month, c.day, c.hour, c.minute, c.second,
                    millis);
  out.append(buffer, static_cast<std::size_t>(n));
  if (micros != 0) {
    n = std::snprintf(buffer, sizeof buffer, "%03d", micros);
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// Proleptic Gregorian days since 1970-01-01 and back, for any year a stored
// time can have (std::chrono::year stops at 32767).
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  // January and February count as the end of the previous year, which puts the leap day last,
  // where it cannot shift the months before it.
  y -= m <= 2;
  // The calendar repeats every 400 years, or 146097 days; flooring keeps `yoe` in 0..399 for
  // negative years as well.
  const std::int64_t era = floorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;
  // Days before the month, counted from March as 0: April gives (153 * 1 + 2) / 5 = 31 and May 61.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the distance from 0000-03-01 to 1970-01-01. For 1970-01-01, era 4 gives 584388 and
  // doe is 135080, which sum to 719468 and so to day 0.
  return era * 146097 + doe - 719468;
}

CivilTime civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = floorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. The last day of an era, 146096, becomes 146096
  // - 100 + 4 - 1 = 145999, which gives year 399 and not 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Undoes the shift in daysFromCivil: January and February belong to the next calendar year.
  const std::int64_t year = yoe + era * 400 + (month <= 2);
  return CivilTime{static_cast<int>(year), month, day};
}

// The year: a sign and/or more than four digits are allowed when the date is
// dashed; the compact form takes four to six digits before "MMDD".
std::optional<int> readYear(std::string_view text, std::size_t& pos, bool& dashed) {
  int sign = 1;
  bool signed_ = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    sign = text[pos] == '-' ? -1 : 1;
    signed_ = true;
    ++pos;
  }
  std::size_t run = 0;
  while (pos + run < text.size() && text[pos + run] >= '0' && text[pos + run] <= '9') ++run;
  dashed = pos + run < text.size() && text[pos + run] == '-';
  // In the compact form the last four digits are month and day, so "20240506" leaves four for the
  // year. A run under eight gives 0, which the next check refuses.
  std::size_t digits = dashed ? run : (run >= 8 ? run - 4 : 0);
  // Five digits pass only without a sign. The cap of six also keeps `year` well inside an int.
  if (digits < 4 || digits > 6 || (signed_ && digits != 6 && digits != 4)) return std::nullopt;
  int year = 0;
  for (std::size_t i = 0; i < digits; ++i) year = year * 10 + (text[pos + i] - '0');
  pos += digits;
  // Leaves `pos` on the first digit of the month in both forms.
  if (dashed) ++pos;
  return sign * year;
}

}  // namespace

// `month` indexes the table, so callers must keep it in 1..12. 1900 has no leap day, 2000 does.
int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

std::int64_t utcOffsetSeconds(Moment moment) {
  const std::time_t t = static_cast<std::time_t>(floorDiv(moment.time_since_epoch().count(), kMicrosPerSecond));
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return tm.tm_gmtoff;
}

namespace {

// The wall time of the fields counted in seconds as if it were UTC; months
// and days roll over whole, hours, minutes and seconds are added on top.
std::int64_t wallSeconds(const CivilTime& c) {
  // Counting months from zero makes the rollover one floor division: month 0 of 2024 is 24287,
  // which is year 2023 with 11 left over, so December.
  const std::int64_t months = std::int64_t{c.year} * 12 + (c.month - 1);
  const std::int64_t year = floorDiv(months, 12);
  const int month = static_cast<int>(months - year * 12) + 1;
  // Starting from the first of the month lets any day number roll over: January 32 is February 1,
  // and day 0 is the last day of the month before.
  const std::int64_t days = daysFromCivil(year, month, 1) + (c.day - 1);
  return days * 86400 + std::int64_t{c.hour} * 3600 + std::int64_t{c.minute} * 60 + c.second;
}

Moment atSecond(std::int64_t seconds) {
  return Moment(std::chrono::seconds(seconds));
}

std::int64_t wallAt(std::int64_t seconds) {
  return seconds + utcOffsetSeconds(atSecond(seconds));
}

// The earliest second whose wall time is exactly `wall`: an instant shows it
// only at an offset in force within a day of it.
std::optional<std::int64_t> exactSecond(std::int64_t wall) {
  std::optional<std::int64_t> earliest;
  // Probing a day to either side finds the offsets before and after a change. When 02:30 occurs
  // twice, at +7200 and then +3600, the candidates lie an hour apart and the smaller instant wins.
  for (std::int64_t probe : {wall - 86400, wall, wall + 86400}) {
    const std::int64_t t = wall - utcOffsetSeconds(atSecond(probe));
    // A probe's offset need not be in force at `t`, so each candidate is converted back; in a gap
    // none passes.
    if (wallAt(t) == wall && (!earliest || t < *earliest)) earliest = t;
  }
  return earliest;
}

}  // namespace

std::optional<Moment> fromLocalExact(const CivilTime& civil) {
  const auto second = exactSecond(wallSeconds(civil));
  if (!second) return std::nullopt;
  return atSecond(*second) + microseconds(civil.microsecond);
}

Moment fromLocalAtOrAfter(const CivilTime& civil) {
  if (auto exact = fromLocalExact(civil)) return *exact;
  // Skipped: the wall clock jumps over `wall` at one instant within a day of
  // it (no zone is 26 hours off UTC); the first second that shows a later
  // wall time is that jump.
  const std::int64_t wall = wallSeconds(civil);
  std::int64_t low = wall - 26 * 3600;   // shows an earlier wall time
  std::int64_t high = wall + 26 * 3600;  // shows a later one
  // `low` keeps showing an earlier wall time than `wall`, and `high` one at or past it. For 02:30
  // in a jump from 02:00 to 03:00, they end on the seconds showing 01:59:59 and 03:00:00.
  while (high - low > 1) {
    const std::int64_t middle = low + (high - low) / 2;
    (wallAt(middle) >= wall ? high : low) = middle;
  }
  // The microseconds of the fields are left out, because the gap ends on a whole second.
  return atSecond(high);
}

std::string formatLocal(Moment moment) {
  return formatCivil(toLocal(moment));
}

std::string formatUtc(Moment moment) {
  // Flooring to the day keeps the remainder non-negative, as hh_mm_ss would give absolute values
  // for a negative one: one microsecond before the epoch is 1969-12-31 at 23:59:59.999999.
  auto days = std::chrono::floor<std::chrono::days>(moment);
  CivilTime civil = civilFromDays(days.time_since_epoch().count());
  std::chrono::hh_mm_ss<microseconds> time{moment - days};
  civil = CivilTime{civil.year,
                    civil.month,
                    civil.day,
                    static_cast<int>(time.hours().count()),
                    static_cast<int>(time.minutes().count()),
                    static_cast<int>(time.seconds().count()),
                    static_cast<int>(time.subseconds().count())};
  return formatCivil(civil) + "Z";
}

std::optional<Moment> parse(std::string_view text) {
  auto parsed = parseWithZone(text);
  if (!parsed) return std::nullopt;
  return parsed->moment;
}

std::optional<ParsedTime> parseWithZone(std::string_view text) {
  std::size_t yearEnd = 0;
  bool dashed = false;
  auto year = readYear(text, yearEnd, dashed);
  if (!year) return std::nullopt;
  Reader r(text);
  r.skip(yearEnd);
  auto month = r.digits(2);
  // Both dashes or neither: "2024-0506" is refused.
  if (!month || (dashed && !r.take('-'))) return std::nullopt;
  auto day = r.digits(2);
  if (!day) return std::nullopt;

  int hour = 0, minute = 0, second = 0;
  std::int64_t fraction = 0;
  if (r.take('T') || r.take('t') || r.take(' ')) {
    auto h = r.digits(2);
    if (!h) return std::nullopt;
    hour = *h;
    bool colon = r.take(':');
    if (colon || r.nextIsDigit()) {
      auto m = r.digits(2);
      if (!m) return std::nullopt;
      minute = *m;
      bool colon2 = r.take(':');
      // The first separator sets the style, so "0708:09" is refused here, while "07:0809" leaves
      // "09" unread and fails the end check.
      if (colon2 && !colon) return std::nullopt;
      if (colon2 || (!colon && r.nextIsDigit())) {
        auto s = r.digits(2);
        if (!s) return std::nullopt;
        second = *s;
        if (r.take('.') || r.take(',')) {
          // fractionMicros would answer 0 for no digits, so a bare "08." has to be refused
          // beforehand.
          if (!r.nextIsDigit()) return std::nullopt;
          fraction = r.fractionMicros();
        }
      }
    }
  }

  // Empty means local time, which differs from an offset of zero.
  std::optional<int> offsetMinutes;
  if (r.take('Z') || r.take('z')) {
    offsetMinutes = 0;
  } else if (r.peek() == '+' || r.peek() == '-') {
    int sign = r.peek() == '-' ? -1 : 1;
    r.take(r.peek());
    auto oh = r.digits(2);
    if (!oh) return std::nullopt;
    int om = 0;
    bool colon = r.take(':');
    if (colon || r.nextIsDigit()) {
      auto m = r.digits(2);
      if (!m) return std::nullopt;
      om = *m;
    }
    if (*oh > 23 || om > 59) return std::nullopt;
    // The sign covers hours and minutes together: "-03:30" is -210.
    offsetMinutes = sign * (*oh * 60 + om);
  }
  if (!r.atEnd()) return std::nullopt;

  // The month is tested first because daysInMonth indexes its table with it.
  if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month)) return std::nullopt;
  if (hour > 24 || minute > 59 || second > 59) return std::nullopt;
  // 24:00:00 is accepted as midnight of the following day; both ways of building `base` roll the
  // hour over.
  if (hour == 24 && (minute != 0 || second != 0 || fraction != 0)) return std::nullopt;

  Moment base;
  if (offsetMinutes) {
    // The offset is subtracted to reach UTC: 07:00+02:00 is 05:00Z.
    base = Moment(std::chrono::days(daysFromCivil(*year, *month, *day))) + std::chrono::hours(hour) +
           std::chrono::minutes(minute) + seconds(second) - std::chrono::minutes(*offsetMinutes);
  } else {
    base = fromLocal(CivilTime{*year, *month, *day, hour, minute, second, 0});
  }
  Moment moment = base + microseconds(fraction);
  constexpr auto kLimit = std::chrono::milliseconds(kMaxTimeMs);
  if (moment.time_since_epoch() > kLimit || moment.time_since_epoch() < -kLimit) return std::nullopt;
  return ParsedTime{moment, offsetMinutes.has_value()};
}

}  // namespace lumarex::localtime
