#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/local_time.hpp"
#include "l10n/app_localizations.hpp"
#include "models/album_media_type.hpp"
#include "models/intelligence/media_search_query.hpp"

namespace lumarex {

// The filters of a search live only in its text: removing one rewrites the
// text, and the new text is parsed like any other.

// Whether a trial query still has the filter being removed.
using StillHasFilter = std::function<bool(const MediaSearchQuery&)>;
// Parses a trial text now (no memo).
using ParseSearchText = std::function<MediaSearchQuery(std::string_view)>;

// Still the given media type.
StillHasFilter stillHasType(AlbumMediaType type);
// Still favourites only.
StillHasFilter stillHasFavourites();
// Still naming the place (its folded words joined by one blank).
StillHasFilter stillHasPlace(std::string joined);
// Still a start or an end date.
StillHasFilter stillHasDate();

// The text without the filter: the shortest run of one to four typed words
// whose deletion leaves a query without it, leftmost first, preferring a
// deletion that turns no other typed word into a new free word; the words
// that stay are joined by one blank. The text unchanged when no such run
// exists.
std::string withoutFilter(std::string_view text, const StillHasFilter& still, const ParseSearchText& parse);

// How many filters a query has: each place, the type, favourites, the date.
int searchFilterCount(const MediaSearchQuery& query);

// The text after removing filters one deletion at a time while each lowers
// their number; "" when every word was a filter's.
std::string withoutFilters(std::string_view text, const ParseSearchText& parse);

// The last day inside a range that ends (exclusively) at `to`: the local
// calendar day before it; none for none.
std::optional<localtime::CivilTime> searchRangeLastDay(const std::optional<localtime::Moment>& to);

// How the day of a date chip is written: the language ("en", "de_DE") and
// its pattern for the "yMMMd" skeleton.
struct SearchDayFormat {
  std::string locale;
  std::string pattern;

  bool operator==(const SearchDayFormat&) const = default;
};

// A calendar day in the format; "" for none.
std::string formatSearchDay(const SearchDayFormat& format, const std::optional<localtime::CivilTime>& day);

// One removable filter of a query, as the band shows it.
struct SearchFilterChip {
  enum class Kind { type, favourites, place, date };
  Kind kind;
  std::string label;
  // The place's joined name, for a place chip.
  std::string place;
  StillHasFilter still;
};

// The query's filters in the band's order: the type, favourites, each place
// in the query's order (labelled with its directory name when `placeLabels`
// has one, else with the joined name), the date (first and last day).
std::vector<SearchFilterChip> searchFilterChips(const MediaSearchQuery& query, const AppLocalizations& texts,
                                                const std::unordered_map<std::string, std::string>& placeLabels,
                                                const SearchDayFormat& dayFormat);

}  // namespace lumarex
