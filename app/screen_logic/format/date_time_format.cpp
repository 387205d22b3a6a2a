/*
 * Converts a moment to local civil time, then has formatDateSkeleton write its fields in the
 * context's locale.
 */
#include "screen_logic/format/date_time_format.hpp"

namespace lumarex {

std::string formatShortDate(const MediaDateContext& context, localtime::Moment moment) {
  return formatDateSkeleton(context.locale, "MMMEd", localtime::toLocal(moment));
}

std::string formatDateTime(const MediaDateContext& context, localtime::Moment moment) {
  // Converted once, so the date and the time are written from the same local fields.
  const localtime::CivilTime local = localtime::toLocal(moment);
  // "H" forces 24 hours; "j" is the locale's preferred hour cycle.
  const char* timeSkeleton = context.use24HourClock.value_or(false) ? "Hmm" : "jmm";
  return formatDateSkeleton(context.locale, "MMMEd", local) + " " +
         formatDateSkeleton(context.locale, timeSkeleton, local);
}

}  // namespace lumarex
