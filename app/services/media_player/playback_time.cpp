/*
 * Turns playback times into label text and converts seek-bar fractions and mute presses into
 * values for the player. The functions keep no state.
 */
#include "services/media_player/playback_time.hpp"

#include <algorithm>
#include <cmath>

namespace lumarex {

std::string formatDuration(std::chrono::milliseconds duration) {
  if (duration.count() <= 0) return "0:00";
  // The cast drops part seconds, so 59,999 ms shows "0:59". 3,725,000 ms gives 3725 s: 1 hour, 62
  // % 60 = 2 minutes, 5 seconds, "1:02:05".
  const auto total = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
  const auto hours = total / 3600;
  const auto minutes = total / 60 % 60;
  const auto seconds = total % 60;
  const auto twoDigits = [](long long value) { return (value < 10 ? "0" : "") + std::to_string(value); };
  if (hours == 0) return std::to_string(minutes) + ":" + twoDigits(seconds);
  return std::to_string(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(seconds);
}

std::chrono::milliseconds seekTargetForFraction(std::chrono::milliseconds duration, double fraction) {
  // NaN would pass through the clamp and leave the rounding without a defined result.
  if (duration.count() <= 0 || std::isnan(fraction)) return std::chrono::milliseconds(0);
  const double limited = std::clamp(fraction, 0.0, 1.0);
  return std::chrono::milliseconds(std::llround(static_cast<double>(duration.count()) * limited));
}

double toggledMuteVolume(double volume) {
  return volume > 0 ? 0.0 : 100.0;
}

}  // namespace lumarex
