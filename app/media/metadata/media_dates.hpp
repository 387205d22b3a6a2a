#pragma once

#include <optional>
#include <string_view>

#include "core/local_time.hpp"

// Capture times from EXIF date texts and from file names. Results are local
// date-times (the process's time zone, whole seconds); nothing reads a zone
// from the text. Each parser refuses impossible dates and dates later than
// `now` plus one day, answers none for what it cannot use and never throws.
namespace lumarex::metadata {

using localtime::Moment;

// The current time, the default upper bound of the parsers.
Moment currentMoment();

// An EXIF date-time text ("2023:01:05 10:15:00", also with dashes, "T",
// without seconds or without a time). Anything behind the matched part is
// ignored. An all-zero date, a year before 1900 and a local time that a
// daylight-saving change skips give none.
std::optional<Moment> parseExifDateTime(std::optional<std::string_view> text, Moment now = currentMoment());

// The first plausible date (year 1990 or later) in a file name, midnight
// when the name holds no time; a time of day skipped by a daylight-saving
// change is moved on by the calendar.
std::optional<Moment> parseMediaDateFromFileName(std::string_view fileName, Moment now = currentMoment());

// As parseMediaDateFromFileName, taking only matches that hold a time of day.
std::optional<Moment> parseMediaDateTimeFromFileName(std::string_view fileName, Moment now = currentMoment());

// Whether a capture time from a file name, a movie header or a recording
// time text may be real: year 1990 or later and at most one day ahead.
bool isPlausibleCaptureTime(Moment moment, int localYear, Moment now);

}  // namespace lumarex::metadata
