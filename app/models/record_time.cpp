/*
 * Converts record times to and from text; the utc flag picks the zone to write and keeps whether
 * one was read.
 */
#include "models/record_time.hpp"

namespace lumarex {

std::string formatIsoTime(const RecordTime& time) {
  return time.utc ? localtime::formatUtc(time.moment) : localtime::formatLocal(time.moment);
}

std::optional<RecordTime> parseIsoTime(std::string_view text) {
  auto parsed = localtime::parseWithZone(text);
  if (!parsed) return std::nullopt;
  return RecordTime{parsed->moment, parsed->hadZone};
}

}  // namespace lumarex
