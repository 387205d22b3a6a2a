/*
 * Finds local capture times in EXIF texts and file names. Patterns cut out the digit groups,
 * `number` converts them, and `localtime` builds the moment, which is turned back into calendar
 * fields to catch dates that do not exist. The two file name parsers share `dateFromName` and
 * differ only in whether a match must hold a time; EXIF texts have their own path, with a stricter
 * check of the time and an earlier first year.
 */
#include "media/metadata/media_dates.hpp"

#include <charconv>
#include <chrono>

#include "core/trim_white_space.hpp"
#include "media/metadata/metadata_text.hpp"
#include "media/metadata/pattern.hpp"

namespace lumarex::metadata {
namespace {

constexpr std::chrono::seconds kAheadAllowed{86'400};

// Anchored at the start only, so text behind the match does no harm. The time is optional as a
// whole, and so are its seconds. Compiled on the first call and kept, as are the other patterns.
const Pattern& exifDatePattern() {
  static const Pattern pattern(R"(^(\d{4})[:\-](\d{2})[:\-](\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2}))?)?)");
  return pattern;
}

// Takes "IMG_20230105_101500123.jpg" as 2023-01-05 10:15:00, passing over up to three more digits.
// The digit checks at both ends keep it from cutting a date out of a longer number.
const Pattern& compactNamePattern() {
  static const Pattern pattern(R"((?<!\d)(\d{4})(\d{2})(\d{2})(?:[_\-T ]?(\d{2})(\d{2})(\d{2})\d{0,3})?(?!\d))");
  return pattern;
}

const Pattern& separatedNamePattern() {
  static const Pattern pattern(
      R"((?<!\d)(\d{4})[-_.](\d{2})[-_.](\d{2})(?:[T_\- ]+(\d{2})[-_.:](\d{2})[-_.:](\d{2}))?(?!\d))");
  return pattern;
}

// Group `i` as a number; none when absent or not a number.
std::optional<int> number(const Pattern::Groups& groups, std::size_t i) {
  if (i >= groups.size() || !groups[i]) return std::nullopt;
  const std::string_view text = *groups[i];
  int value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

bool hasGroup(const Pattern::Groups& groups, std::size_t i) {
  return i < groups.size() && groups[i].has_value();
}

std::optional<Moment> dateFromMatch(const Pattern::Groups& groups, Moment now) {
  const auto year = number(groups, 1), month = number(groups, 2), day = number(groups, 3);
  if (!year || !month || !day) return std::nullopt;
  const int hour = number(groups, 4).value_or(0), minute = number(groups, 5).value_or(0),
            second = number(groups, 6).value_or(0);
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  const Moment built = localtime::fromLocal({*year, *month, *day, hour, minute, second, 0});
  const localtime::CivilTime back = localtime::toLocal(built);
  // The range check lets 30 February through, so the date must come back unchanged. The time is
  // not compared, so an hour skipped by a daylight-saving change does not cost the match.
  if (back.year != *year || back.month != *month || back.day != *day) return std::nullopt;
  if (!isPlausibleCaptureTime(built, *year, now)) return std::nullopt;
  return built;
}

std::optional<Moment> dateFromName(std::string_view fileName, Moment now, bool needsTime) {
  std::optional<Moment> found;
  // Compact matches are all tried before any separated one, wherever they stand in the name.
  for (const Pattern* pattern : {&compactNamePattern(), &separatedNamePattern()}) {
    pattern->forEachMatch(fileName, [&](const Pattern::Groups& groups) {
      if (needsTime && !hasGroup(groups, 4)) return false;
      found = dateFromMatch(groups, now);
      // False moves on to the next match: in "99999999-x-20230105" the first has month 99, and the
      // second is taken.
      return found.has_value();
    });
    if (found) return found;
  }
  return std::nullopt;
}

}  // namespace

Moment currentMoment() {
  return localtime::fromClock(std::chrono::system_clock::now());
}

bool isPlausibleCaptureTime(Moment moment, int localYear, Moment now) {
  return localYear >= 1990 && moment <= now + kAheadAllowed;
}

std::optional<Moment> parseExifDateTime(std::optional<std::string_view> text, Moment now) {
  if (!text) return std::nullopt;
  const std::string_view value = trimWhiteSpace(*text);
  if (value.empty()) return std::nullopt;
  const auto groups = exifDatePattern().firstMatch(value);
  if (!groups) return std::nullopt;
  const int year = number(*groups, 1).value_or(0), month = number(*groups, 2).value_or(0),
            day = number(*groups, 3).value_or(0), hour = number(*groups, 4).value_or(0),
            minute = number(*groups, 5).value_or(0), second = number(*groups, 6).value_or(0);
  // EXIF writers store zeros for a date they do not know.
  if (year == 0 && month == 0 && day == 0) return std::nullopt;
  const Moment built = localtime::fromLocal({year, month, day, hour, minute, second, 0});
  const localtime::CivilTime back = localtime::toLocal(built);
  // This comparison is the only range check for month, day and time, so all six fields must come
  // back unchanged.
  if (back.year != year || back.month != month || back.day != day || back.hour != hour || back.minute != minute ||
      back.second != second) {
    return std::nullopt;
  }
  // The first year is 1900 here, so a date in 1985 is accepted from EXIF but not from a file name.
  if (year < 1900 || built > now + kAheadAllowed) return std::nullopt;
  return built;
}

std::optional<Moment> parseMediaDateFromFileName(std::string_view fileName, Moment now) {
  return dateFromName(fileName, now, false);
}

std::optional<Moment> parseMediaDateTimeFromFileName(std::string_view fileName, Moment now) {
  return dateFromName(fileName, now, true);
}

}  // namespace lumarex::metadata
