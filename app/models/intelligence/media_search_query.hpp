#pragma once

#include <array>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/local_time.hpp"
#include "models/album_media_type.hpp"

namespace lumarex {

// The English month names, January first: understood in every language,
// and the month piece of every dated item's search text.
inline constexpr std::array<std::string_view, 12> kEnglishMonthNames{"january",   "february", "march",    "april",
                                                                     "may",       "june",     "july",     "august",
                                                                     "september", "october",  "november", "december"};

// One line of search text understood: the places it names, a local date
// range [from, to), a media type, favourites only, and the folded words no
// rule took. A default-made query is the empty one.
struct MediaSearchQuery {
  // In their order in the text; repeats stay.
  std::vector<std::string> words;
  // Each a known place's folded words joined by one blank, in the order of
  // their first mention, each once.
  std::vector<std::string> places;
  // Both set or neither.
  std::optional<localtime::Moment> from;
  std::optional<localtime::Moment> to;
  std::optional<AlbumMediaType> type;
  bool favourites = false;

  bool hasFilters() const { return !places.empty() || from || to || type || favourites; }
  bool isEmpty() const { return words.empty() && !hasFilters(); }

  bool operator==(const MediaSearchQuery&) const = default;
};

// A known place name, folded and split into words.
struct PreparedPlace {
  std::string joined;  // the words joined by one blank
  std::vector<std::string> words;

  bool operator==(const PreparedPlace&) const = default;
};

// The known place names, prepared once for many parses: longest (in words)
// first, then by `joined` in code-unit order. A name without a word of a to
// z or 0 to 9 can never be recognised and is left out.
class PreparedPlaces {
 public:
  PreparedPlaces() = default;
  explicit PreparedPlaces(const std::set<std::string>& names);
  explicit PreparedPlaces(std::span<const std::string> names);

  const std::vector<PreparedPlace>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<PreparedPlace> entries_;
};

// Parses a line of search text; never fails. `monthNames` are the interface
// language's month names, January first (only the first twelve are read;
// English names are always understood). `now` is the current time; dates
// are local calendar dates from midnight, and a midnight that the clock
// skips is the first instant after it.
MediaSearchQuery parseMediaSearchQuery(std::string_view text, std::span<const std::string> monthNames,
                                       localtime::Moment now, const PreparedPlaces& places);

// What dates are written with in a language.
struct DateSymbols {
  // The full month names as a date writes them (format form), January first.
  std::vector<std::string> monthNames;
  // The locale's pattern for the "yMMMd" skeleton ("MMM d, y" in English).
  std::string dayPattern;

  bool operator==(const DateSymbols&) const = default;
};

// The date symbols of a locale ("de", "en_US"); those of "en_US" when ICU
// has none of its own for it.
DateSymbols readDateSymbols(const std::string& locale);

}  // namespace lumarex
