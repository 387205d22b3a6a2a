#pragma once

#include <chrono>
#include <string>

// Lengths of videos as text. Both forms count whole seconds (a part of a
// second is dropped) and show nothing shorter than "0:00" or "00:00".
namespace lumarex {

// The video controls' form: "m:ss" under an hour, else "h:mm:ss"; the leading
// field is not padded ("0:05", "59:59", "1:02:03"). 0 or less gives "0:00".
std::string formatPlaybackDuration(std::chrono::microseconds duration);

// The info dialog's form: "mm:ss" under an hour, else "hh:mm:ss" with the
// hours at least two digits ("04:05", "01:00:00", "100:00:00").
std::string formatInfoDuration(std::chrono::microseconds duration);

}  // namespace lumarex
