#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/local_time.hpp"

namespace lumarex {

// An instant as stored records keep it: either a local time or a UTC time,
// so that a record written back shows the zone it was read with.
struct RecordTime {
  localtime::Moment moment{};
  bool utc = false;

  static RecordTime local(localtime::Moment moment) { return {moment, false}; }
  static RecordTime inUtc(localtime::Moment moment) { return {moment, true}; }

  bool operator==(const RecordTime&) const = default;
};

// ISO 8601 in the extended form: date, "T", time with milliseconds, the
// microseconds only when they are not zero, and "Z" only for a UTC time
// ("2024-05-06T07:08:09.123", "2024-05-06T07:08:09.123456Z"). Years outside
// 0..9999 get a sign and six digits.
std::string formatIsoTime(const RecordTime& time);

// Lenient ISO 8601 (the forms of localtime::parse): a text with "Z" or an
// offset reads as a UTC time, one without as a local time. None for anything
// else, and for an instant beyond the range of stored times.
std::optional<RecordTime> parseIsoTime(std::string_view text);

}  // namespace lumarex
