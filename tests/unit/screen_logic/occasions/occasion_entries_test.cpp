/*
 * Checks the texts and list entries made from media occasions: titles, date lines, section
 * headings, rows with covers and counts, the name of the home, and the condition behind the empty
 * view's message. Each test fills its occasions by hand and passes them with an EntryContext,
 * which bundles the localizations, the locale, the library items by id and the country names by
 * code. What a test leaves out of those maps matters as much as what it puts in, since the missing
 * entries drive the fallbacks.
 */
#include "screen_logic/occasions/occasion_entries.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace lumarex::occasions {
namespace {

using Moment = localtime::Moment;

Moment at(int year, int month, int day, int hour, int minute = 0) {
  localtime::CivilTime civil;
  civil.year = year;
  civil.month = month;
  civil.day = day;
  civil.hour = hour;
  civil.minute = minute;
  return localtime::fromLocal(civil);
}

const AppLocalizations& english() {
  return lookupAppLocalizations("en");
}

struct TitleCase {
  // Becomes the suffix of the test's name, so it must be unique within the suite and keep to
  // letters and digits.
  std::string name;
  std::map<std::string, std::int64_t> townCounts;
  std::vector<std::string> regions;
  std::vector<std::string> countries;
  std::map<std::string, std::string> countryNames;
  std::string title;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside TitleCase;
// failures then print the case's name.
void PrintTo(const TitleCase& c, std::ostream* out) {
  *out << c.name;
}

class OccasionTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(OccasionTitleTest, TakesTheFirstPartThatNamesTheOccasion) {
  const TitleCase& c = GetParam();
  MediaOccasion occasion;
  occasion.id = "occ:1";
  for (const auto& [town, count] : c.townCounts) occasion.towns.push_back(town);
  // Puts the town with the highest count first. Towns with equal counts have no fixed order after
  // std::sort, so the cases with ties expect a region, a country or a number, never a town.
  std::sort(occasion.towns.begin(), occasion.towns.end(),
            [&](const auto& a, const auto& b) { return c.townCounts.at(a) > c.townCounts.at(b); });
  occasion.townCounts = c.townCounts;
  occasion.regions = c.regions;
  occasion.countries = c.countries;
  const std::unordered_map<std::string, AlbumMediaItem> items;
  const EntryContext context{english(), "en", items, c.countryNames};
  EXPECT_EQ(titleFor(occasion, context), c.title);
}

// Annecy with 6 of 10 items names the occasion, but 5 of 10 does not, and the title falls to the
// single region. Two regions fall to the country, by name if the map has one and by code
// otherwise; three countries give a count.
INSTANTIATE_TEST_SUITE_P(
    Cases, OccasionTitleTest,
    ::testing::Values(
        TitleCase{"MostlyOneTown", {{"Annecy", 6}, {"Thones", 4}}, {"Savoie"}, {"FR"}, {}, "Annecy"},
        TitleCase{"TwoEqualTownsOneRegion", {{"Annecy", 5}, {"Thones", 5}}, {"Savoie"}, {"FR"}, {}, "Savoie"},
        TitleCase{"TwoRegionsNamedCountry",
                  {{"Annecy", 5}, {"Lyon", 5}},
                  {"Savoie", "Rhone"},
                  {"FR"},
                  {{"FR", "France"}},
                  "France"},
        TitleCase{"TwoRegionsUnnamedCountry", {{"Annecy", 5}, {"Lyon", 5}}, {"Savoie", "Rhone"}, {"FR"}, {}, "FR"},
        TitleCase{"NoPlaces", {}, {}, {}, {}, "That afternoon"},
        TitleCase{"ThreeCountries",
                  {{"Basel", 3}, {"Mulhouse", 3}, {"Lorrach", 3}},
                  {"BS", "Alsace", "BW"},
                  {"CH", "FR", "DE"},
                  {},
                  "3 countries"}),
    [](const auto& info) { return info.param.name; });

TEST(OccasionEntriesTest, OneDayShowsOneDateAndAcrossMidnightARange) {
  const std::unordered_map<std::string, AlbumMediaItem> items;
  const std::map<std::string, std::string> names;
  const EntryContext context{english(), "en", items, names};
  MediaOccasion occasion;
  occasion.start = at(2023, 6, 10, 9);
  occasion.end = at(2023, 6, 10, 23, 59);
  EXPECT_EQ(datesFor(occasion, context), "Jun 10, 2023");
  // The end moves by only 31 minutes, from 23:59 to 00:30, so the calendar day decides on the
  // range, not the length.
  occasion.end = at(2023, 6, 11, 0, 30);
  EXPECT_EQ(datesFor(occasion, context), "Jun 10, 2023 to Jun 11, 2023");
}

TEST(OccasionEntriesTest, SectionsGoTripsDaysOutEventsWithCoversFromTheLibrary) {
  std::unordered_map<std::string, AlbumMediaItem> items;
  AlbumMediaItem second;
  second.id = "b";
  second.path = "/lib/b.jpg";
  // Only "b" is in the library; "a", "c" and "x" stay unknown so that the cover lookup has
  // something to skip.
  items["b"] = second;
  const std::map<std::string, std::string> names;
  const EntryContext context{english(), "en", items, names};
  auto occasion = [](std::string id, OccasionKind kind, std::vector<std::string> ids) {
    MediaOccasion o;
    o.id = std::move(id);
    o.kind = kind;
    o.itemIds = std::move(ids);
    o.start = o.end = at(2023, 6, 10, 9);
    return o;
  };
  // The event goes in first, so the order of the result shows the grouping. Five entries come out:
  // Trips, t1, t2, Events, e1. No day out is passed, and so no heading appears for it.
  const auto entries =
      entriesFor({occasion("e1", OccasionKind::event, {"x"}), occasion("t1", OccasionKind::trip, {"a", "b"}),
                  occasion("t2", OccasionKind::trip, {"c"})},
                 context);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(std::get<HeadingEntry>(entries[0]).label, "Trips");
  const auto& first = std::get<RowEntry>(entries[1]);
  EXPECT_EQ(first.occasion.id, "t1");
  ASSERT_TRUE(first.cover);
  EXPECT_EQ(first.cover->id, "b") << "the first item the library still holds";
  // Counts both ids of the occasion, although only one of them is still in the library.
  EXPECT_EQ(first.count, "2 photographs");
  EXPECT_FALSE(std::get<RowEntry>(entries[2]).cover);
  EXPECT_EQ(std::get<RowEntry>(entries[2]).count, "1 photograph");
  EXPECT_EQ(std::get<HeadingEntry>(entries[3]).label, "Events");
}

TEST(OccasionEntriesTest, HomeIsNamedByItsPlaceElseByTwoDecimals) {
  HomeLocation home{52.52, 13.4, 30, std::nullopt};
  // The name pads 13.4 to "13.40", whereas the key below keeps the number as short as it is.
  EXPECT_EQ(homeName(home, english()), "52.52, 13.40");
  EXPECT_EQ(homeCandidateKey(home), "home-candidate-52.52,13.4");
  EXPECT_EQ(homeName(HomeLocation{-33.8688, 151.0, 3, std::nullopt}, english()), "-33.87, 151.00");
  home.place = MediaPlaceName{"Berlin", "Berlin", "DE", "Germany"};
  EXPECT_EQ(homeName(home, english()), "Berlin, Germany");
}

// Both conditions must hold: a count above zero and a false flag. Either one failing gives false.
TEST(OccasionEntriesTest, TheEmptyViewBlamesMissingPlacesOnlyForALibraryWithItems) {
  EXPECT_TRUE(emptyForLackOfPlaces(3, false));
  EXPECT_FALSE(emptyForLackOfPlaces(0, false));
  EXPECT_FALSE(emptyForLackOfPlaces(3, true));
}

}  // namespace
}  // namespace lumarex::occasions
