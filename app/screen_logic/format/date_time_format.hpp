#pragma once

#include <string>

#include "core/local_time.hpp"
#include "screen_logic/format/media_date_format.hpp"

namespace lumarex {

// The moment's local date as the locale writes weekday, month and day
// without the year ("Sat, Dec 13" in English, "Sa., 13. Dez." in German).
std::string formatShortDate(const MediaDateContext& context, localtime::Moment moment);

// That date, a space, and the local hour and minute: 24-hour when the
// context asks for it, else the locale's own form ("Sat, Dec 13 2:05 PM").
std::string formatDateTime(const MediaDateContext& context, localtime::Moment moment);

}  // namespace lumarex
