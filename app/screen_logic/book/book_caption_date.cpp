/*
 * Turns a date's fields into an instant and formats that instant in the same zone, GMT, so the day
 * cannot shift. ICU failures give an empty string.
 */
#include "screen_logic/book/book_caption_date.hpp"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace lumarex {

std::string bookCaptionDate(const std::string& locale, const localtime::CivilTime& date) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale icuLocale(locale.empty() ? "en" : locale.c_str());
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kFull, icuLocale));
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), status));
  if (!format || !calendar || U_FAILURE(status)) return {};
  calendar->clear();
  // clear() above drops the current time's leftover fields. ICU counts months from 0, so December
  // is passed as 11.
  calendar->set(date.year, date.month - 1, date.day, 12, 0, 0);
  const UDate when = calendar->getTime(status);
  if (U_FAILURE(status)) return {};
  // In the device's own zone, noon GMT could fall on the next day, as at UTC+13.
  format->setTimeZone(*icu::TimeZone::getGMT());
  icu::UnicodeString text;
  format->format(when, text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace lumarex
