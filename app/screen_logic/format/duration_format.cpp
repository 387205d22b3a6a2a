/*
 * Splits a duration into hours, minutes and seconds and prints them as a clock; the two public
 * forms differ only in padding the leading field.
 */
#include "screen_logic/format/duration_format.hpp"

#include <cstdint>
#include <cstdio>

namespace lumarex {
namespace {

std::string formatClock(std::chrono::microseconds duration, bool padLeading) {
  using namespace std::chrono;
  // Negative lengths become 0 here, so no field can carry a minus sign.
  const std::int64_t total = duration.count() > 0 ? duration_cast<seconds>(duration).count() : 0;
  const long long hours = total / 3600;
  // 3,725 seconds are 62 whole minutes, which leaves 2 beside the 1 hour: "1:02:05".
  const long long minutes = total / 60 % 60;
  const long long secs = total % 60;
  char buffer[48];
  const char* format = nullptr;
  if (hours == 0) {
    format = padLeading ? "%02lld:%02lld" : "%lld:%02lld";
    std::snprintf(buffer, sizeof buffer, format, minutes, secs);
  } else {
    format = padLeading ? "%02lld:%02lld:%02lld" : "%lld:%02lld:%02lld";
    std::snprintf(buffer, sizeof buffer, format, hours, minutes, secs);
  }
  return buffer;
}

}  // namespace

std::string formatPlaybackDuration(std::chrono::microseconds duration) {
  return formatClock(duration, false);
}

std::string formatInfoDuration(std::chrono::microseconds duration) {
  return formatClock(duration, true);
}

}  // namespace lumarex
