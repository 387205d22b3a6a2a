#pragma once

#include <string>

#include "core/local_time.hpp"

namespace lumarex {

// The date of a book page's caption: the locale's full date form, with
// weekday, day, month and year ("Saturday, December 13, 2025" in English).
// The date's own fields are shown as they are; no time zone is applied.
std::string bookCaptionDate(const std::string& locale, const localtime::CivilTime& date);

}  // namespace lumarex
