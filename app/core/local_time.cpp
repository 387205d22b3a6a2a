#include "core/local_time.hpp"

#include <cstdio>
#include <ctime>

namespace lumarex::localtime {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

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
    if (peek() != c || atEnd()) return false;
    ++pos_;
    return true;
  }
  // Exactly `count` decimal digits.
  std::optional<int> digits(int count) {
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
  bool nextIsDigit() const { return !atEnd() && peek() >= '0' && peek() <= '9'; }
  // A fraction of a second of any length, rounded to microseconds.
  std::int64_t fractionMicros() {
    std::int64_t micros = 0;
    int used = 0;
    bool roundUp = false;
    while (nextIsDigit()) {
      int d = text_[pos_++] - '0';
      if (used < 6) {
        micros = micros * 10 + d;
        ++used;
      } else if (used == 6) {
        roundUp = d >= 5;
        ++used;
      }
    }
    for (; used < 6; ++used) micros *= 10;
    return micros + (roundUp ? 1 : 0);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

Moment fromClock(std::chrono::system_clock::time_point t) {
  return std::chrono::floor<microseconds>(t);
}

CivilTime toLocal(Moment moment) {
  std::int64_t micros = moment.time_since_epoch().count();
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
  tm.tm_isdst = -1;
  std::time_t t = ::mktime(&tm);
  return Moment(seconds(static_cast<std::int64_t>(t))) + microseconds(civil.microsecond);
}

std::string formatLocal(Moment moment) {
  CivilTime c = toLocal(moment);
  char buffer[64];
  int millis = c.microsecond / 1000;
  int micros = c.microsecond % 1000;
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

std::optional<Moment> parse(std::string_view text) {
  Reader r(text);
  auto year = r.digits(4);
  if (!year) return std::nullopt;
  bool dashed = r.take('-');
  auto month = r.digits(2);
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
      if (colon2 && !colon) return std::nullopt;
      if (colon2 || (!colon && r.nextIsDigit())) {
        auto s = r.digits(2);
        if (!s) return std::nullopt;
        second = *s;
        if (r.take('.') || r.take(',')) {
          if (!r.nextIsDigit()) return std::nullopt;
          fraction = r.fractionMicros();
        }
      }
    }
  }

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
    offsetMinutes = sign * (*oh * 60 + om);
  }
  if (!r.atEnd()) return std::nullopt;

  std::chrono::year_month_day ymd{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                  std::chrono::day(static_cast<unsigned>(*day))};
  if (!ymd.ok() || hour > 24 || minute > 59 || second > 59) return std::nullopt;
  if (hour == 24 && (minute != 0 || second != 0 || fraction != 0)) return std::nullopt;

  Moment base;
  if (offsetMinutes) {
    base = Moment(std::chrono::sys_days(ymd)) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
           seconds(second) - std::chrono::minutes(*offsetMinutes);
  } else {
    base = fromLocal(CivilTime{*year, *month, *day, hour, minute, second, 0});
  }
  return base + microseconds(fraction);
}

}  // namespace lumarex::localtime
