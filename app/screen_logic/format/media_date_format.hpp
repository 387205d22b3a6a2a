#pragma once

#include <optional>
#include <string>

#include "core/local_time.hpp"
#include "l10n/app_locale.hpp"

namespace lumarex {

// What a media date's display depends on besides the date: the view's locale
// ("en_US", "de"), the current local year and whether the desktop asks for
// 24-hour times (none: the locale's own form).
struct MediaDateContext {
  std::string locale;
  int currentYear = 1970;
  std::optional<bool> use24HourClock;

  bool operator==(const MediaDateContext&) const = default;
};

// The context of the app's chosen locale (the catalogue's language), never
// the process's: "de", "en_US", "sr_Latn_RS".
MediaDateContext mediaDateContextFor(const AppLocale& locale, int currentYear,
                                     std::optional<bool> use24HourClock = std::nullopt);

// The weekday, day and month ("Sat, Dec 13" in English), with the year when
// it is not the current year. The date's own fields are shown as they are;
// no time zone is applied.
std::string formatMediaDate(const MediaDateContext& context, const localtime::CivilTime& date);

// The date as above, ", " and the hour and minute: 24-hour when the context
// asks for it, else in the locale's form ("2:05 PM" in English).
std::string formatMediaDateTime(const MediaDateContext& context, const localtime::CivilTime& date);

// The date's fields in the locale's best pattern for a CLDR skeleton
// ("MMMEd", "Hmm"); the fields are shown as they are. Empty when ICU has no
// pattern for it.
std::string formatDateSkeleton(const std::string& localeId, const char* skeleton, const localtime::CivilTime& date);

// The desktop's "clock-format" setting ("24h" or "12h") when its schema is
// installed, else none.
std::optional<bool> desktopUses24HourClock();

}  // namespace lumarex
