/*
 * Checks how search text loses one filter or all of them, and how a parsed query turns into the
 * chips shown for it. The fixture builds a parser with a fixed present, a fixed zone and a small
 * set of places, and the tests hand that parser to the functions that remove words, because these
 * judge a shortened text by what it parses to. A predicate of type StillHasFilter says whether a
 * given filter is still in a query; the chips carry one each. Date ranges end at an exclusive
 * midnight, while labels show the last day inside.
 */
#include "models/intelligence/search_filters.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/time_zone.hpp"

namespace lumarex {
namespace {

using localtime::CivilTime;

// Wednesday 10 July 2024, noon.
constexpr CivilTime kJuly{2024, 7, 10, 12};

// Parses as the search screen does, over a library that knows "New York",
// "Paris" and "Constanța" but not "York".
class SearchFiltersTest : public ::testing::Test {
 protected:
  // Returns a parser that holds its own copy of `months` but reaches `places_` through `this`, so
  // it must not outlive the fixture. With the default empty list the English month names still
  // work, as "july 2023" below shows.
  ParseSearchText parser(std::vector<std::string> months = {}) {
    return [this, months](std::string_view text) {
      return parseMediaSearchQuery(text, months, localtime::fromLocal(kJuly), places_);
    };
  }

  // Each parse turns kJuly from local time into an instant, so the zone has to stay fixed for as
  // long as the fixture lives.
  testing::ScopedTimeZone zone_{"Europe/Berlin"};
  // Names are given in folded form, lower case and without accents.
  PreparedPlaces places_{std::set<std::string>{"new york", "paris", "constanta"}};
};

enum class Chip { type, favourites, place, date };

struct RemovalCase {
  const char* name;
  std::string text;
  Chip chip;
  std::string expected;
  // Read only for Chip::place, and then in the folded form that the query holds. The default lets
  // the other cases leave it out.
  std::string place = {};
};

void PrintTo(const RemovalCase& c, std::ostream* os) {
  *os << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test beside the one from SearchFiltersTest.
class WithoutFilterTest : public SearchFiltersTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(WithoutFilterTest, DeletesTheFewestTypedWords) {
  const RemovalCase& c = GetParam();
  const ParseSearchText parse = parser();
  const MediaSearchQuery shown = parse(c.text);
  StillHasFilter still;
  switch (c.chip) {
    case Chip::type:
      // The type is read from the optional on the next line, so a text without one must end the
      // test here.
      ASSERT_TRUE(shown.type.has_value());
      still = stillHasType(*shown.type);
      break;
    case Chip::favourites:
      still = stillHasFavourites();
      break;
    case Chip::place:
      still = stillHasPlace(c.place);
      break;
    case Chip::date:
      still = stillHasDate();
      break;
  }
  // Guards the table itself: with a filter that the text never had, a result equal to the input
  // would prove nothing.
  ASSERT_TRUE(still(shown)) << "the text has no such filter";
  EXPECT_EQ(withoutFilter(c.text, still, parse), c.expected);
}

// Expected texts are the words that remain, joined by single spaces: the double space and the tab
// around "favourites" both become one space. When no deletion is enough, the text comes back as it
// was.
INSTANTIATE_TEST_SUITE_P(
    Cases, WithoutFilterTest,
    ::testing::Values(
        // "new york" alone would leave "in" as a new free word.
        RemovalCase{"PlaceTakesItsPreposition", "photos in new york", Chip::place, "photos", "new york"},
        RemovalCase{"TypeLeavesTheDate", "videos from 2019", Chip::type, "from 2019"},
        RemovalCase{"DateLeavesTheType", "videos from 2019", Chip::date, "videos"},
        RemovalCase{"FavouritesAmongWords", "beach  favourites\tsunset", Chip::favourites, "beach sunset"},
        RemovalCase{"OnePlaceOfTwo", "paris constanta", Chip::place, "paris", "constanta"},
        // Five times the same type: no deletion of up to four words removes it.
        RemovalCase{"NoDeletionIsEnough", "photos photos photos photos photos", Chip::type,
                    "photos photos photos photos photos"}),
    [](const ::testing::TestParamInfo<RemovalCase>& info) { return std::string(info.param.name); });

// Unlike removing a single filter, this drops everything the parser understood, connecting words
// such as "from" and "in" included. A text without filters comes back whole, and an empty one
// stays empty.
TEST_F(SearchFiltersTest, ClearLeavesOnlyTheFreeWords) {
  const ParseSearchText parse = parser();
  struct Case {
    std::string text;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{{"videos from 2019", ""},
                                         {"photos in new york", ""},
                                         {"beach videos favourites", "beach"},
                                         {"beach sunset", "beach sunset"},
                                         {"", ""}}) {
    EXPECT_EQ(withoutFilters(c.text, parse), c.expected) << c.text;
  }
}

// An end of 1 March 2024 gives 29 February, as 2024 is a leap year, and 1 January 2020 gives the
// last day of 2019. A range without an end has no last day.
TEST_F(SearchFiltersTest, ARangeEndsOnTheDayBeforeItsEnd) {
  EXPECT_FALSE(searchRangeLastDay(std::nullopt).has_value());
  struct Case {
    CivilTime end;
    CivilTime last;
  };
  for (const Case& c : std::vector<Case>{{{2023, 7, 15}, {2023, 7, 14}},
                                         {{2023, 8, 1}, {2023, 7, 31}},
                                         {{2024, 3, 1}, {2024, 2, 29}},
                                         {{2020, 1, 1}, {2019, 12, 31}}}) {
    const auto last = searchRangeLastDay(localtime::fromLocal(c.end));
    ASSERT_TRUE(last.has_value());
    // Only the date is compared, so the time of day in the result is left open.
    EXPECT_EQ(std::vector<int>({last->year, last->month, last->day}),
              std::vector<int>({c.last.year, c.last.month, c.last.day}));
  }
}

TEST_F(SearchFiltersTest, DateChipShowsTheFirstAndLastDayInTheLanguage) {
  struct Case {
    const char* locale;
    std::string text;
    std::string label;
  };
  // Goes to the parser, so that "Juli 2023" is read as a month. The month names in the labels come
  // from the locale's own symbols instead.
  const std::vector<std::string> german{"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                        "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  // A single day is a range from one midnight to the next, so both ends of its label show the same
  // date. "july 2023" ends on 1 August and is shown up to 31 July.
  for (const Case& c : std::vector<Case>{
           {"en", "2023-07-14", "Jul 14, 2023 to Jul 14, 2023"},
           {"en", "july 2023", "Jul 1, 2023 to Jul 31, 2023"},
           {"en", "2019", "Jan 1, 2019 to Dec 31, 2019"},
           {"de", "2023-07-14", "14. Juli 2023 bis 14. Juli 2023"},
           {"de", "Juli 2023", "1. Juli 2023 bis 31. Juli 2023"},
           {"de", "2019", "1. Jan. 2019 bis 31. Dez. 2019"},
       }) {
    const std::string locale = c.locale;
    const DateSymbols symbols = readDateSymbols(locale);
    const MediaSearchQuery query = parser(locale == "de" ? german : std::vector<std::string>{})(c.text);
    const auto chips = searchFilterChips(query, lookupAppLocalizations(locale), {},
                                         SearchDayFormat{.locale = locale, .pattern = symbols.dayPattern});
    // Each text holds a date and nothing else. An assertion, since chips[0] is read next.
    ASSERT_EQ(chips.size(), 1u) << c.text;
    EXPECT_EQ(chips[0].kind, SearchFilterChip::Kind::date);
    EXPECT_EQ(chips[0].label, c.label) << locale << " " << c.text;
  }
}

// The date is typed first and shown last: the order is type, favourites, places, date, whatever
// the order of the words. The two places keep the order in which they were typed.
TEST_F(SearchFiltersTest, ChipsComeInTheBandsOrderWithTheDirectorysNames) {
  const MediaSearchQuery query = parser()("2019 paris favourites videos new york");
  // Keyed by the folded name. "paris" has no entry, which brings out the fallback.
  const std::unordered_map<std::string, std::string> labels{{"new york", "New York"}};
  const auto chips = searchFilterChips(query, lookupAppLocalizations("en"), labels,
                                       SearchDayFormat{.locale = "en", .pattern = "MMM d, y"});
  std::vector<std::string> shown;
  for (const auto& chip : chips) shown.push_back(chip.label);
  // A place without a directory name shows its folded words.
  EXPECT_EQ(shown,
            (std::vector<std::string>{"Videos", "Favorites", "paris", "New York", "Jan 1, 2019 to Dec 31, 2019"}));
  // The chip keeps the folded name beside its label, so it can be matched with the query again.
  // Its predicate holds for the full query and fails for one that names only Paris.
  EXPECT_EQ(chips[3].place, "new york");
  EXPECT_TRUE(chips[3].still(query));
  EXPECT_FALSE(chips[3].still(parser()("paris")));
}

}  // namespace
}  // namespace lumarex
