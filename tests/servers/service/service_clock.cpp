/*
 * Keeps a movable clock and converts its instants to and from ISO-8601 text. A frozen instant
 * takes precedence over the offset, so now() looks at it first, and unixSeconds() goes through
 * now() to agree with it. The two text functions hold no state and work to whole seconds.
 */
#include "service/service_clock.hpp"

#include <cstdio>
#include <ctime>

namespace lumarex::test_service {

TimePoint ServiceClock::now() const {
  if (frozenAt_) return *frozenAt_;
  return std::chrono::system_clock::now() + offset_;
}

std::int64_t ServiceClock::unixSeconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
}

void ServiceClock::advance(std::chrono::seconds by) {
  // While frozen, the held instant itself moves and the offset stays as it was.
  if (frozenAt_) {
    *frozenAt_ += by;
  } else {
    offset_ += by;
  }
}

void ServiceClock::setOffset(std::chrono::seconds offset) {
  frozenAt_.reset();
  offset_ = offset;
}

void ServiceClock::freezeAt(TimePoint at) {
  frozenAt_ = at;
}

void ServiceClock::unfreeze() {
  // Turns the frozen instant into an offset, so time runs on from there instead of jumping back.
  // This has to happen before the reset, which discards the instant.
  if (frozenAt_)
    offset_ = std::chrono::duration_cast<std::chrono::seconds>(*frozenAt_ - std::chrono::system_clock::now());
  frozenAt_.reset();
}

void ServiceClock::reset() {
  offset_ = std::chrono::seconds{0};
  frozenAt_.reset();
}

std::string isoUtc(TimePoint at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::optional<TimePoint> parseIsoUtc(const std::string& text) {
  std::tm parts{};
  int consumed = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                  &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &consumed) != 6) {
    return std::nullopt;
  }
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  std::size_t rest = static_cast<std::size_t>(consumed);
  if (rest < text.size() && text[rest] == '.') {
    ++rest;
    while (rest < text.size() && text[rest] >= '0' && text[rest] <= '9') ++rest;
  }
  long offsetSeconds = 0;
  if (rest < text.size() && (text[rest] == 'Z' || text[rest] == 'z')) {
    ++rest;
  } else if (rest < text.size() && (text[rest] == '+' || text[rest] == '-')) {
    int hours = 0;
    int minutes = 0;
    if (std::sscanf(text.c_str() + rest + 1, "%2d:%2d", &hours, &minutes) != 2) return std::nullopt;
    // A zone ahead of UTC is subtracted later: 22:21:21+02:00 gives 7200 seconds and so 20:21:21
    // UTC.
    offsetSeconds = (hours * 3600L + minutes * 60L) * (text[rest] == '-' ? -1 : 1);
    rest += 6;
  } else {
    return std::nullopt;
  }
  // Trailing text is refused, and so is a short offset such as +2:00, where the fixed step of six
  // passes the end.
  if (rest != text.size()) return std::nullopt;
  const std::time_t seconds = timegm(&parts) - offsetSeconds;
  return std::chrono::system_clock::from_time_t(seconds);
}

}  // namespace lumarex::test_service
