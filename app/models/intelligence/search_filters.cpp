/*
 * Describes the filters of a parsed search as chips and removes filters by deleting words from the
 * typed text. Each chip carries a predicate that withoutFilter can run against trial parses until
 * one no longer has that filter. withoutFilters repeats the same search with a predicate on the
 * filter count. Nothing is kept between calls: the text is the only state, and the caller's parse
 * function decides what a text means. The date helpers turn the exclusive end of a range into the
 * last day that a label shows.
 */
#include "models/intelligence/search_filters.hpp"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <utility>

namespace lumarex {
namespace {

// Only ASCII blanks count, so a split never falls inside a multi-byte UTF-8 character, and a
// no-break space stays part of its word.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The words are views into `text`, so its storage must outlive them and stay unchanged while they
// are used.
std::vector<std::string_view> typedWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isBlank(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !isBlank(text[i])) ++i;
    // After trailing blanks i equals start at the end of the text; the test keeps an empty word
    // out.
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// The words without the run [first, first + length), joined by one blank.
std::string joinedWithout(const std::vector<std::string_view>& words, std::size_t first, std::size_t length) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i >= first && i < first + length) continue;
    // Typed words are never empty, so an empty `out` means that no word has been kept yet and no
    // separator is due.
    if (!out.empty()) out += ' ';
    out.append(words[i]);
  }
  return out;
}

}  // namespace

StillHasFilter stillHasType(AlbumMediaType type) {
  return [type](const MediaSearchQuery& query) { return query.type == type; };
}

StillHasFilter stillHasFavourites() {
  return [](const MediaSearchQuery& query) { return query.favourites; };
}

StillHasFilter stillHasPlace(std::string joined) {
  // The name is moved into the closure, so the predicate stays valid after the query or chip it
  // came from is gone.
  return [joined = std::move(joined)](const MediaSearchQuery& query) {
    return std::find(query.places.begin(), query.places.end(), joined) != query.places.end();
  };
}

StillHasFilter stillHasDate() {
  // One remaining end is enough to keep the filter, so a removal has to clear both.
  return [](const MediaSearchQuery& query) { return query.from.has_value() || query.to.has_value(); };
}

std::string withoutFilter(std::string_view text, const StillHasFilter& still, const ParseSearchText& parse) {
  const std::vector<std::string_view> words = typedWords(text);
  const std::size_t n = words.size();
  // The number of free words before any deletion, against which the strict pass measures each
  // candidate.
  const std::size_t base = parse(text).words.size();
  // Each candidate is parsed once, though both passes may look at it.
  std::map<std::pair<std::size_t, std::size_t>, std::pair<std::string, MediaSearchQuery>> tried;
  // The strict pass goes through all lengths before the relaxed one starts, so a clean deletion of
  // three words wins over a single-word deletion that leaves a stray free word behind.
  for (const bool strict : {true, false}) {
    // The run may be the whole text when it has at most four words, which gives the candidate "".
    // Five words give 5 + 4 + 3 + 2 = 14 candidates.
    for (std::size_t length = 1; length <= 4 && length <= n; ++length) {
      for (std::size_t first = 0; first + length <= n; ++first) {
        auto found = tried.find({length, first});
        if (found == tried.end()) {
          std::string candidate = joinedWithout(words, first, length);
          MediaSearchQuery query = parse(candidate);
          found = tried.emplace(std::pair{length, first}, std::pair{std::move(candidate), std::move(query)}).first;
        }
        const auto& [candidate, query] = found->second;
        if (still(query)) continue;
        // More free words than before means that the deletion broke up a phrase, and its remainder
        // would now be searched for as plain text.
        if (strict && query.words.size() > base) continue;
        return candidate;
      }
    }
  }
  return std::string(text);
}

int searchFilterCount(const MediaSearchQuery& query) {
  // A range counts once whether it has one end or both: two places, a type and a range with both
  // ends make 2 + 1 + 1 = 4.
  return static_cast<int>(query.places.size()) + (query.type ? 1 : 0) + (query.favourites ? 1 : 0) +
         (query.from || query.to ? 1 : 0);
}

std::string withoutFilters(std::string_view text, const ParseSearchText& parse) {
  std::string current(text);
  int count = searchFilterCount(parse(current));
  while (count > 0) {
    const int before = count;
    // The predicate calls the filter still there until the count falls below `before`, so
    // whichever filter goes first is accepted. It captures the count by value because `count`
    // changes later in the round.
    std::string candidate = withoutFilter(
        current, [before](const MediaSearchQuery& query) { return searchFilterCount(query) >= before; }, parse);
    // A successful deletion always leaves fewer words, so an equal text can only mean that no run
    // lowered the count. Without this exit the loop would repeat the same search forever.
    if (candidate == current) break;
    current = std::move(candidate);
    count = searchFilterCount(parse(current));
  }
  return current;
}

std::optional<localtime::CivilTime> searchRangeLastDay(const std::optional<localtime::Moment>& to) {
  if (!to) return std::nullopt;
  using namespace std::chrono;
  // The time of day in `end` plays no part: an end on 1 March of a leap year gives 29 February.
  const localtime::CivilTime end = localtime::toLocal(*to);
  // Through the day count, so that the day before the 1st of a month is
  // the last of the one before.
  const sys_days lastDay =
      sys_days{year{end.year} / month{static_cast<unsigned>(end.month)} / day{static_cast<unsigned>(end.day)}} -
      days{1};
  const year_month_day date{lastDay};
  // Only the year, month and day are set; the other fields keep their defaults.
  localtime::CivilTime last;
  last.year = static_cast<int>(date.year());
  last.month = static_cast<int>(static_cast<unsigned>(date.month()));
  last.day = static_cast<int>(static_cast<unsigned>(date.day()));
  return last;
}

std::string formatSearchDay(const SearchDayFormat& format, const std::optional<localtime::CivilTime>& day) {
  // An open end of a range thus reaches the label as an empty string.
  if (!day) return {};
  using namespace std::chrono;
  // An empty id would make ICU take the process's default locale.
  const icu::Locale locale(format.locale.empty() ? "en" : format.locale.c_str());
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat formatter(icu::UnicodeString::fromUTF8(format.pattern), locale, status);
  if (U_FAILURE(status)) {
    // ICU calls do nothing when handed a failed status, so it must be reset before the numeric
    // fallback pattern can be built.
    status = U_ZERO_ERROR;
    formatter = icu::SimpleDateFormat(icu::UnicodeString::fromUTF8("y-MM-dd"), locale, status);
  }
  // The day's own fields are written as they are: no time zone applies.
  formatter.setTimeZone(*icu::TimeZone::getGMT());
  const sys_days midnight{year{day->year} / month{static_cast<unsigned>(day->month)} /
                          std::chrono::day{static_cast<unsigned>(day->day)}};
  // UDate counts milliseconds from 1970-01-01 UTC, so 2 January 1970 is 86400000; read in GMT,
  // that midnight falls on the same calendar day.
  const auto millis = duration_cast<milliseconds>(midnight.time_since_epoch()).count();
  icu::UnicodeString text;
  formatter.format(static_cast<UDate>(millis), text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::vector<SearchFilterChip> searchFilterChips(const MediaSearchQuery& query, const AppLocalizations& texts,
                                                const std::unordered_map<std::string, std::string>& placeLabels,
                                                const SearchDayFormat& dayFormat) {
  using Kind = SearchFilterChip::Kind;
  std::vector<SearchFilterChip> chips;
  if (query.type) {
    chips.push_back(
        {Kind::type,
         *query.type == AlbumMediaType::video ? texts.searchFilterVideosLabel() : texts.searchFilterPhotosLabel(),
         {},
         stillHasType(*query.type)});
  }
  if (query.favourites) chips.push_back({Kind::favourites, texts.sidebarFavoritesAction(), {}, stillHasFavourites()});
  for (const std::string& place : query.places) {
    const auto label = placeLabels.find(place);
    chips.push_back({Kind::place, label == placeLabels.end() ? place : label->second, place, stillHasPlace(place)});
  }
  if (query.from || query.to) {
    std::optional<localtime::CivilTime> first;
    if (query.from) first = localtime::toLocal(*query.from);
    // The start is inclusive and the end exclusive, so only the end is moved back: 1 June to 1
    // July reads as 1 June to 30 June.
    const std::string label = texts.searchFilterDateRangeLabel(
        formatSearchDay(dayFormat, first), formatSearchDay(dayFormat, searchRangeLastDay(query.to)));
    chips.push_back({Kind::date, label, {}, stillHasDate()});
  }
  return chips;
}

}  // namespace lumarex
