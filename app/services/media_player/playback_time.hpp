#pragma once

#include <chrono>
#include <string>

namespace lumarex {

// "m:ss" below an hour, else "h:mm:ss"; "0:00" for nothing.
std::string formatDuration(std::chrono::milliseconds duration);

// Where a seek to `fraction` of `duration` lands: the fraction limited to
// 0..1, rounded to the millisecond; none of a video without a duration.
std::chrono::milliseconds seekTargetForFraction(std::chrono::milliseconds duration, double fraction);

// The volume after the mute button: silent when it sounds, else full.
double toggledMuteVolume(double volume);

}  // namespace lumarex
