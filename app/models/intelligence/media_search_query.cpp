/*
 * Splits a typed search into known places, a media type, a favourites flag, one date range and the
 * words left over. The text is folded and cut into tokens, and each stage marks the tokens it
 * takes so that later ones pass over them: places, then type words, then favourites words, and
 * last a date among what remains. That order settles words with two meanings: a known place "May"
 * is not read as a month. A separate reader fetches month names and a day pattern from ICU,
 * falling back to US English.
 */
#include "models/intelligence/media_search_query.hpp"

#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <unordered_map>

#include "core/trim_white_space.hpp"
#include "core/utf16.hpp"
#include "models/intelligence/text_fold.hpp"

namespace lumarex {
namespace {

using localtime::Moment;

// ---- Tokens ---------------------------------------------------------------

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// `pos` must not lie beyond the end of the text, or the unsigned subtraction wraps and the length
// check passes wrongly.
bool digitsAt(std::string_view text, std::size_t pos, std::size_t count) {
  if (text.size() - pos < count) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(pos),
                     text.begin() + static_cast<std::ptrdiff_t>(pos + count), isDigit);
}

// "dddd-dd" at `pos`, and with "-dd" more when `day`.
bool isoAt(std::string_view text, std::size_t pos, bool day) {
  // The length is checked before the dash at pos + 4 is read; a shorter text ends the test first.
  if (!digitsAt(text, pos, 4) || text.size() - pos < 7 || text[pos + 4] != '-' || !digitsAt(text, pos + 5, 2)) {
    return false;
  }
  if (!day) return true;
  return text.size() - pos >= 10 && text[pos + 7] == '-' && digitsAt(text, pos + 8, 2);
}

// The matches, left to right and without overlap, of
// "\d{4}-\d{2}-\d{2}|\d{4}-\d{2}|[\p{L}\p{N}]+" ("\d" ASCII only) in folded
// text, which is valid UTF-8.
std::vector<std::string_view> tokenise(std::string_view folded) {
  std::vector<std::string_view> tokens;
  std::size_t pos = 0;
  while (pos < folded.size()) {
    // The full date has to be tried first, or "2024-05-17" would split into "2024-05" and "17". No
    // boundary is asked for after the digits: "2024-123" gives "2024-12" and "3".
    if (isoAt(folded, pos, true)) {
      tokens.push_back(folded.substr(pos, 10));
      pos += 10;
      continue;
    }
    if (isoAt(folded, pos, false)) {
      tokens.push_back(folded.substr(pos, 7));
      pos += 7;
      continue;
    }
    const std::size_t start = pos;
    std::size_t end = pos;
    while (end < folded.size()) {
      std::size_t next = end;
      if (!isLetterOrNumber(nextCodePoint(folded, next))) break;
      end = next;
    }
    if (end > start) {
      tokens.push_back(folded.substr(start, end - start));
      pos = end;
    } else {
      // Steps over one whole character that belongs to no token, so the loop moves on and stays on
      // a character boundary.
      nextCodePoint(folded, pos);
    }
  }
  return tokens;
}

bool isOneOf(std::string_view token, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), token) != list.end();
}

// These words are dropped only right before a place or a date; elsewhere they stay search words.
bool isPreposition(std::string_view t) {
  return isOneOf(t, {"in", "from", "at", "on", "during"});
}

bool isPhotoWord(std::string_view t) {
  return isOneOf(t, {"photo", "photos", "picture", "pictures", "image", "images"});
}

bool isVideoWord(std::string_view t) {
  return isOneOf(t, {"video", "videos", "clip", "clips", "movie", "movies"});
}

bool isFavouritesWord(std::string_view t) {
  return isOneOf(t, {"favourite", "favourites", "favorite", "favorites", "starred"});
}

// The first month of a season, none for another word.
std::optional<int> seasonMonth(std::string_view t) {
  if (t == "spring") return 3;
  if (t == "summer") return 6;
  if (t == "autumn" || t == "fall") return 9;
  if (t == "winter") return 12;
  return std::nullopt;
}

// ---- Places ---------------------------------------------------------------

struct Token {
  // A view into the folded text that parseMediaSearchQuery holds, which must outlive the tokens.
  std::string_view text;
  bool consumed = false;
};

// Marks the runs of each known place, longest names first, with a
// preposition right before a run; answers the places found, by their first
// run's position. Tokens are looked up by text, so a long text costs one
// pass plus the runs that start with a place's first word.
std::vector<std::string> consumePlaces(std::vector<Token>& tokens, const PreparedPlaces& places) {
  if (places.empty()) return {};
  std::unordered_map<std::string_view, std::vector<std::size_t>> positions;
  for (std::size_t i = 0; i < tokens.size(); ++i) positions[tokens[i].text].push_back(i);
  std::vector<std::pair<std::size_t, const std::string*>> found;
  for (const PreparedPlace& place : places.entries()) {
    // front() relies on prepare() leaving out names that fold to no words.
    const auto starts = positions.find(place.words.front());
    if (starts == positions.end()) continue;
    const std::size_t length = place.words.size();
    std::size_t scanFrom = 0;
    std::optional<std::size_t> first;
    for (std::size_t start : starts->second) {
      if (start < scanFrom || start + length > tokens.size()) continue;
      bool run = true;
      for (std::size_t k = 0; k < length && run; ++k) {
        // Tokens taken by a longer name are closed to shorter ones: once "new york" has matched,
        // "york" can match only where it stands elsewhere.
        run = !tokens[start + k].consumed && tokens[start + k].text == place.words[k];
      }
      if (!run) continue;
      for (std::size_t k = 0; k < length; ++k) tokens[start + k].consumed = true;
      if (start > 0 && !tokens[start - 1].consumed && isPreposition(tokens[start - 1].text)) {
        tokens[start - 1].consumed = true;
      }
      // A place typed several times is marked at each run but reported once, at its first
      // position.
      if (!first) first = start;
      scanFrom = start + length;
    }
    if (first) found.emplace_back(*first, &place.joined);
  }
  // Runs do not share tokens, so first positions differ and the result follows the order in which
  // the places were typed.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> joined;
  joined.reserve(found.size());
  for (const auto& entry : found) joined.push_back(*entry.second);
  return joined;
}

// ---- Dates ----------------------------------------------------------------

struct DateRange {
  // `to` is the midnight that follows the last day, so the range of 5 May ends at 00:00 on 6 May.
  Moment from;
  Moment to;
};

struct Match {
  DateRange range;
  // How many tokens the phrase takes, counted from where it starts; the caller marks that many as
  // used.
  std::size_t tokens = 0;
};

// Local midnight of a calendar date whose fields may overflow: day 0 is the
// last day of the month before, month 0 December of the year before, month
// -2 October of the year before. Where the clock skips midnight (a change
// to summer time at 00:00), the day starts at the first instant after the
// gap.
Moment midnight(int year, int month, int day) {
  return localtime::fromLocalAtOrAfter(localtime::CivilTime{year, month, day});
}

// Both ends come from the calendar instead of adding 24 hours, so a day of 23 or 25 hours around a
// clock change still ends at its own midnight.
DateRange days(int year, int month, int day, int count) {
  return {midnight(year, month, day), midnight(year, month, day + count)};
}

// The end month may pass 12, which midnight() carries into the next year: December with count 1
// ends at month 13, January.
DateRange months(int year, int month, int count) {
  return {midnight(year, month, 1), midnight(year, month + count, 1)};
}

DateRange seasonInYear(int firstMonth, int year) {
  // Winter belongs to the year in which it ends: winter 2024 runs from 1 December 2023 to 1 March
  // 2024.
  if (firstMonth == 12) return {midnight(year - 1, 12, 1), midnight(year, 3, 1)};
  return months(year, firstMonth, 3);
}

bool isAllDigits(std::string_view t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), isDigit);
}

// Has no overflow check; the callers pass at most four digits.
int digitsValue(std::string_view t) {
  int value = 0;
  for (char c : t) value = value * 10 + (c - '0');
  return value;
}

// The value of a run of digits, or `cap` when it is at least that (a long
// run may have leading zeros).
int cappedValue(std::string_view digits, int cap) {
  int value = 0;
  // Capping after each digit keeps the product small however long the run is. With cap 10001,
  // "0012" gives 12 and "99999999" gives 10001.
  for (char c : digits) value = std::min(cap, value * 10 + (c - '0'));
  return value;
}

// 1900 to 2099.
std::optional<int> bareYear(std::string_view t) {
  if (t.size() != 4 || !isAllDigits(t) || !(t.starts_with("19") || t.starts_with("20"))) return std::nullopt;
  return digitsValue(t);
}

// Monday 1 to Sunday 7.
int weekday(int year, int month, int day) {
  const std::chrono::weekday w{
      std::chrono::sys_days{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                            std::chrono::day{static_cast<unsigned>(day)}}};
  return static_cast<int>(w.iso_encoding());
}

// Recognises a date phrase that starts at a given token. Now and today are fixed on construction,
// so relative phrases are measured from one instant.
class DateMatcher {
 public:
  DateMatcher(std::span<const std::string> monthNames, Moment now) : now_(now), today_(localtime::toLocal(now)) {
    // Only the first twelve names count, as the position of a name is its month number.
    const std::size_t named = std::min<std::size_t>(monthNames.size(), 12);
    for (std::size_t i = 0; i < named; ++i) {
      std::string folded = foldForSearch(monthNames[i]);
      const std::string_view trimmed = trimWhiteSpace(folded, WhiteSpace::unicode);
      if (!trimmed.empty()) months_[std::string(trimmed)] = static_cast<int>(i) + 1;
    }
    // Written last, so an English name wins over an equal localized one.
    for (std::size_t i = 0; i < kEnglishMonthNames.size(); ++i) {
      months_[std::string(kEnglishMonthNames[i])] = static_cast<int>(i) + 1;
    }
  }

  // The rules are tried from top to bottom and the first that fits wins. A rule whose details fail
  // falls through to the next, and with none left the token is no date.
  std::optional<Match> at(const std::vector<std::string_view>& tokens, std::size_t t) const {
    const std::string_view token = tokens[t];
    const std::optional<std::string_view> next = t + 1 < tokens.size() ? std::optional(tokens[t + 1]) : std::nullopt;
    const std::optional<std::string_view> second = t + 2 < tokens.size() ? std::optional(tokens[t + 2]) : std::nullopt;
    const std::optional<int> nextYear = next ? bareYear(*next) : std::nullopt;
    const std::optional<int> nextSeason = next ? seasonMonth(*next) : std::nullopt;

    if (token.size() == 10 && isoAt(token, 0, true)) {
      const int y = digitsValue(token.substr(0, 4));
      const int m = digitsValue(token.substr(5, 2));
      const int d = digitsValue(token.substr(8, 2));
      // "2024-02-30" has the shape but names no day, so it falls through and stays a search word.
      if (m >= 1 && m <= 12 && d >= 1 && d <= localtime::daysInMonth(y, m)) return Match{days(y, m, d, 1), 1};
    }
    if (token.size() == 7 && isoAt(token, 0, false)) {
      const int y = digitsValue(token.substr(0, 4));
      const int m = digitsValue(token.substr(5, 2));
      if (m >= 1 && m <= 12) return Match{months(y, m, 1), 1};
    }
    if (const auto year = bareYear(token)) {
      // Looks ahead for a season, so "2023 summer" means the same as "summer 2023" instead of the
      // whole year.
      if (nextSeason) return Match{seasonInYear(*nextSeason, *year), 2};
      return Match{months(*year, 1, 12), 1};
    }
    // A season needs a year or a "last" or "this" before it; alone it stays a search word.
    if (const auto season = seasonMonth(token); season && nextYear) {
      return Match{seasonInYear(*season, *nextYear), 2};
    }
    if (const auto month = monthOf(token)) {
      if (nextYear) return Match{months(*nextYear, *month, 1), 2};
      // Without a year, a month means its latest occurrence that is over. In May 2024, "april" is
      // April 2024, while "may" and "june" are those of 2023.
      const int year = *month < today_.month ? today_.year : today_.year - 1;
      return Match{months(year, *month, 1), 1};
    }
    if ((token == "last" || token == "this") && next) {
      const bool last = token == "last";
      if (nextSeason) return Match{seasonFor(*nextSeason, last), 2};
      if (*next == "week") {
        // Days since Monday lead back to the start of the week. On Wednesday 15 May 2024 that is
        // 2, so "this week" starts on the 13th and "last week" on the 6th. A day below 1 is
        // carried into the month before by midnight().
        const int sinceMonday = weekday(today_.year, today_.month, today_.day) - 1;
        return Match{days(today_.year, today_.month, today_.day - sinceMonday - (last ? 7 : 0), 7), 2};
      }
      // In January "last month" asks for month 0, which midnight() turns into December of the year
      // before.
      if (*next == "month") return Match{months(today_.year, today_.month - (last ? 1 : 0), 1), 2};
      if (*next == "year") return Match{months(today_.year - (last ? 1 : 0), 1, 12), 2};
      if (const auto month = monthOf(*next)) {
        // "this" keeps the current year even for a month still to come; "last" follows the rule
        // for a month without a year.
        const int year = !last || *month < today_.month ? today_.year : today_.year - 1;
        return Match{months(year, *month, 1), 2};
      }
    }
    if (token == "today") return Match{days(today_.year, today_.month, today_.day, 1), 1};
    if (token == "yesterday") return Match{days(today_.year, today_.month, today_.day - 1, 1), 1};
    if (isAllDigits(token) && next && second && *second == "ago") {
      // The cap is one above the largest accepted number, so a longer run of digits is still seen
      // as too large without overflowing.
      const int n = cappedValue(token, 10001);
      if (n > 10000) return std::nullopt;
      if (*next == "day" || *next == "days") return Match{days(today_.year, today_.month, today_.day - n, 1), 3};
      // Covers the whole calendar month, not a single day: in January 2024, "2 months ago" asks
      // for month -1, November 2023.
      if (*next == "month" || *next == "months") return Match{months(today_.year, today_.month - n, 1), 3};
      if (*next == "year" || *next == "years") return Match{months(today_.year - n, 1, 12), 3};
    }
    return std::nullopt;
  }

 private:
  std::optional<int> monthOf(std::string_view token) const {
    const auto found = months_.find(std::string(token));
    if (found == months_.end()) return std::nullopt;
    return found->second;
  }

  // "this": the season of this year; "last": the same unless it ends after
  // now, then the one of the year before.
  DateRange seasonFor(int firstMonth, bool last) const {
    const DateRange current = seasonInYear(firstMonth, today_.year);
    // On 15 July 2024 this year's summer still runs until 1 September, so "last summer" is that of
    // 2023, while "last spring" ended on 1 June and stays in 2024.
    if (last && current.to > now_) return seasonInYear(firstMonth, today_.year - 1);
    return current;
  }

  Moment now_;
  localtime::CivilTime today_;
  std::unordered_map<std::string, int> months_;
};

std::vector<PreparedPlace> prepare(const auto& names) {
  std::vector<PreparedPlace> entries;
  for (const std::string& name : names) {
    std::vector<std::string> words = foldToWords(name);
    if (words.empty()) continue;
    std::string joined = words.front();
    for (std::size_t i = 1; i < words.size(); ++i) joined += ' ' + words[i];
    entries.push_back(PreparedPlace{std::move(joined), std::move(words)});
  }
  // Puts names with more words first, because consumePlaces takes runs in this order and the
  // longer name must win. Ties go by text, which gives a fixed order and brings equal names
  // together.
  std::sort(entries.begin(), entries.end(), [](const PreparedPlace& a, const PreparedPlace& b) {
    if (a.words.size() != b.words.size()) return a.words.size() > b.words.size();
    return utf16::less(a.joined, b.joined);
  });
  // unique() removes only neighbours that are equal, so it has to follow the sort.
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  return entries;
}

}  // namespace

PreparedPlaces::PreparedPlaces(const std::set<std::string>& names) : entries_(prepare(names)) {}

PreparedPlaces::PreparedPlaces(std::span<const std::string> names) : entries_(prepare(names)) {}

MediaSearchQuery parseMediaSearchQuery(std::string_view text, std::span<const std::string> monthNames, Moment now,
                                       const PreparedPlaces& places) {
  const std::string folded = foldForSearch(std::string(text));
  std::vector<Token> tokens;
  for (std::string_view token : tokenise(folded)) tokens.push_back(Token{token});
  if (tokens.empty()) return {};

  MediaSearchQuery query;
  query.places = consumePlaces(tokens, places);
  for (Token& token : tokens) {
    if (token.consumed) continue;
    const bool photo = isPhotoWord(token.text);
    if (!photo && !isVideoWord(token.text)) continue;
    token.consumed = true;
    // The first type word decides. Later ones are taken without effect: "photos and videos" asks
    // for images and leaves "and" as a word.
    if (!query.type) query.type = photo ? AlbumMediaType::image : AlbumMediaType::video;
  }
  for (Token& token : tokens) {
    if (token.consumed || !isFavouritesWord(token.text)) continue;
    token.consumed = true;
    query.favourites = true;
  }

  // Closes the gaps left by taken tokens, so a date phrase may span them: "may photos 2023" is
  // matched as "may 2023".
  std::vector<std::string_view> remaining;
  for (const Token& token : tokens) {
    if (!token.consumed) remaining.push_back(token.text);
  }
  std::vector<bool> dated(remaining.size(), false);
  const DateMatcher matcher(monthNames, now);
  for (std::size_t t = 0; t < remaining.size(); ++t) {
    const auto match = matcher.at(remaining, t);
    if (!match) continue;
    // Stays within the list, because at() reports two or three tokens only after it has found that
    // many.
    for (std::size_t k = 0; k < match->tokens; ++k) dated[t + k] = true;
    if (t > 0 && isPreposition(remaining[t - 1])) dated[t - 1] = true;
    query.from = match->range.from;
    query.to = match->range.to;
    // Only the first date phrase is used; the tokens of a later one stay search words.
    break;
  }
  for (std::size_t i = 0; i < remaining.size(); ++i) {
    if (!dated[i]) query.words.emplace_back(remaining[i]);
  }
  return query;
}

namespace {

// Gives both the month names and the pattern or nothing, so the caller does not mix the data of
// two languages.
std::optional<DateSymbols> readIcuDateSymbols(const std::string& locale) {
  // ICU reads an empty name as the process's own locale, not the app's.
  if (locale.empty()) return std::nullopt;
  const icu::Locale icuLocale(locale.c_str());
  if (icuLocale.isBogus()) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const icu::DateFormatSymbols symbols(icuLocale, status);
  // ICU answers with the root locale's data for a language it does not
  // know: that is a failure to read this one.
  if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING) return std::nullopt;
  std::int32_t count = 0;
  const icu::UnicodeString* names =
      symbols.getMonths(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
  // Some calendars have more than twelve months; the first twelve are read and fewer count as a
  // failure.
  if (names == nullptr || count < 12) return std::nullopt;
  DateSymbols read;
  for (std::int32_t i = 0; i < 12; ++i) {
    std::string name;
    names[i].toUTF8String(name);
    read.monthNames.push_back(std::move(name));
  }
  // Set afresh, so that a warning left by reading the symbols is not carried into the generator's
  // calls.
  status = U_ZERO_ERROR;
  const std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(icuLocale, status));
  if (U_FAILURE(status) || !generator) return std::nullopt;
  // The skeleton only names the wanted fields: year, short month and day. The generator supplies
  // the locale's own order and punctuation, for US English "MMM d, y".
  const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("yMMMd", -1, US_INV), status);
  if (U_FAILURE(status) || pattern.isEmpty()) return std::nullopt;
  pattern.toUTF8String(read.dayPattern);
  return read;
}

}  // namespace

// Falls back in steps, from the asked locale to US English from ICU and then to built-in values
// that need no ICU data, so the caller gets month names and a pattern in each case.
DateSymbols readDateSymbols(const std::string& locale) {
  if (auto symbols = readIcuDateSymbols(locale)) return std::move(*symbols);
  if (auto english = readIcuDateSymbols("en_US")) return std::move(*english);
  return DateSymbols{{kEnglishMonthNames.begin(), kEnglishMonthNames.end()}, "MMM d, y"};
}

}  // namespace lumarex
