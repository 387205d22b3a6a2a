/*
 * Converts the on-this-day settings to and from their stored form and decides whether an offer is
 * due. Reading back searches the list of values through the forward conversion, so both directions
 * share one table.
 */
#include "models/intelligence/on_this_day_settings.hpp"

namespace lumarex {

std::string_view onThisDayFrequencyName(OnThisDayFrequency frequency) {
  switch (frequency) {
    case OnThisDayFrequency::daily:
      return "daily";
    case OnThisDayFrequency::weekly:
      return "weekly";
    case OnThisDayFrequency::monthly:
      return "monthly";
    case OnThisDayFrequency::never:
      break;
  }
  // Also reached by a value outside the enumerators.
  return "never";
}

OnThisDayFrequency onThisDayFrequencyFromName(std::optional<std::string_view> name) {
  if (name) {
    for (auto f : kOnThisDayFrequencies)
      if (onThisDayFrequencyName(f) == *name) return f;
  }
  return OnThisDayFrequency::weekly;
}

int onThisDaySlideshowCount(OnThisDaySlideshowSize size) {
  switch (size) {
    case OnThisDaySlideshowSize::ten:
      return 10;
    case OnThisDaySlideshowSize::twenty:
      return 20;
    case OnThisDaySlideshowSize::fifty:
      break;
  }
  return 50;
}

OnThisDaySlideshowSize onThisDaySlideshowSizeFromCount(std::optional<std::int64_t> count) {
  if (count) {
    for (auto s : kOnThisDaySlideshowSizes)
      if (onThisDaySlideshowCount(s) == *count) return s;
  }
  return OnThisDaySlideshowSize::twenty;
}

bool onThisDayDue(OnThisDayFrequency frequency, std::optional<localtime::Moment> lastShown, localtime::Moment now) {
  if (frequency == OnThisDayFrequency::never) return false;
  if (!lastShown) return true;
  localtime::CivilTime last = localtime::toLocal(*lastShown);
  localtime::CivilTime current = localtime::toLocal(now);
  switch (frequency) {
    case OnThisDayFrequency::daily:
      // Compares dates, not elapsed time: shown at 23:59, it is due again at 00:01.
      return !(last.year == current.year && last.month == current.month && last.day == current.day);
    case OnThisDayFrequency::weekly: {
      std::int64_t micros = (now - *lastShown).count();
      // Whole days of 24 hours, with ticks taken as microseconds: 6 days 23 hours divides to 6 and
      // is not due, 7 full days are.
      return micros / 86'400'000'000LL > 6;
    }
    case OnThisDayFrequency::monthly:
      // Shown on 31 January, it is due again on 1 February.
      return last.year != current.year || last.month != current.month;
    case OnThisDayFrequency::never:
      break;
  }
  return false;
}

}  // namespace lumarex
