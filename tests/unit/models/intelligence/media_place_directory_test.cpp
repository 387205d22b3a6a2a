/*
 * Checks how place names are counted into a directory of towns, regions and countries, and how
 * typed text is matched against it. Building folds spellings, normalises country codes and sorts
 * by falling count and then by folded name. The suggestion tests build their directories the same
 * way through directoryOf, so they rely on that order within each group of matches. The helpers
 * turn entries into short strings, which makes an expected list show both content and order.
 */
#include "models/intelligence/media_place_directory.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace lumarex {
namespace {

MediaPlaceName named(std::string town, std::string region, std::string code, std::string country) {
  return MediaPlaceName{std::move(town), std::move(region), std::move(code), std::move(country)};
}

// "name/kind/code/count" per entry, in directory order.
std::vector<std::string> entries(const std::vector<LibraryPlace>& places) {
  // Indexed by the numeric value of the kind, so the order here must follow the enum, and a new
  // kind needs an entry.
  static constexpr const char* kKinds[] = {"town", "region", "country"};
  std::vector<std::string> shown;
  for (const LibraryPlace& p : places) {
    shown.push_back(p.name + "/" + kKinds[static_cast<int>(p.kind)] + "/" + p.countryCode + "/" +
                    std::to_string(p.count));
  }
  return shown;
}

std::vector<std::string> namesOf(const std::vector<LibraryPlace>& places) {
  std::vector<std::string> names;
  for (const LibraryPlace& p : places) names.push_back(p.name);
  return names;
}

TEST(BuildPlaceDirectory, NamesAProvisionalCountryWhenItsNameIsMetLater) {
  // The code "fr " is trimmed and put in upper case, so both Lyon items count for one town. France
  // is first known only by its code, takes its name from the Paris item, and keeps it when
  // Frankreich comes later.
  const std::vector<MediaPlaceName> names{named("Lyon", "", "fr ", ""), named("Lyon", "", "FR", ""),
                                          named("Nice", "", "FR", ""), named("Paris", "", "FR", "France"),
                                          named("Lille", "", "FR", "Frankreich")};
  const MediaPlaceDirectory directory = buildPlaceDirectory(names);
  EXPECT_EQ(entries(directory.places),
            (std::vector<std::string>{"France/country/FR/5", "Lyon/town/FR/2", "Lille/town/FR/1", "Nice/town/FR/1",
                                      "Paris/town/FR/1"}));
  // The folded name has to change along with the name, or a search would still find the country
  // under its code.
  EXPECT_EQ(directory.places.front().foldedName, "france");
}

TEST(BuildPlaceDirectory, KeepsTheCodeAsNameWhenNoCountryNameComes) {
  const std::vector<MediaPlaceName> names{named("Bergen", "", "NO", ""), named("Oslo", "", "no", "")};
  const MediaPlaceDirectory directory = buildPlaceDirectory(names);
  // Code case is folded here too: "NO" and "no" make one country with two items.
  EXPECT_EQ(entries(directory.places),
            (std::vector<std::string>{"NO/country/NO/2", "Bergen/town/NO/1", "Oslo/town/NO/1"}));
  EXPECT_EQ(directory.foldedNames, (std::set<std::string>{"no", "bergen", "oslo"}));
}

TEST(BuildPlaceDirectory, KeepsOneTownInTwoCountriesApartAndFoldsSpellingsTogether) {
  const std::vector<MediaPlaceName> names{named("Paris", "", "FR", "France"), named("Paris", "Texas", "US", ""),
                                          named("Zürich", "", "CH", ""), named(" Zurich", "", "CH", "")};
  const MediaPlaceDirectory directory = buildPlaceDirectory(names);
  // The country code is part of a town's identity, so Paris appears twice. The two spellings of
  // Zürich share one entry, named after the first one met.
  EXPECT_EQ(entries(directory.places),
            (std::vector<std::string>{"CH/country/CH/2", "Zürich/town/CH/2", "France/country/FR/1", "Paris/town/FR/1",
                                      "Paris/town/US/1", "Texas/region/US/1", "US/country/US/1"}));
  // Both Paris entries share a single folded name in this set.
  EXPECT_EQ(directory.foldedNames.count("paris"), 1u);
}

TEST(BuildPlaceDirectory, CountsRegionAndCountryOfABlankTown) {
  const std::vector<MediaPlaceName> names{named("  ", "Tirol", "AT", "Österreich"), named("!!", "", "", "")};
  const MediaPlaceDirectory directory = buildPlaceDirectory(names);
  // A blank town gives no town entry, yet its region and country are still counted. Österreich
  // comes before Tirol because sorting uses the folded name; by raw bytes the Ö would come last.
  EXPECT_EQ(entries(directory.places),
            (std::vector<std::string>{"!!/town//1", "Österreich/country/AT/1", "Tirol/region/AT/1"}));
}

TEST(BuildPlaceDirectory, OrdersTiesByFoldedNameKindAndCode) {
  const std::vector<MediaPlaceName> names{named("Luxembourg", "Luxembourg", "LU", "Luxembourg"),
                                          named("Luxembourg", "", "BE", "")};
  // With counts all at 1 the folded name decides first, so BE leads. The entries called Luxembourg
  // then run from town to region to country, with BE before LU among the towns.
  EXPECT_EQ(entries(buildPlaceDirectory(names).places),
            (std::vector<std::string>{"BE/country/BE/1", "Luxembourg/town/BE/1", "Luxembourg/town/LU/1",
                                      "Luxembourg/region/LU/1", "Luxembourg/country/LU/1"}));
}

// The index hands each distinct place once with its number of items: the
// directory must be the one built from every item in turn, including which
// spelling names a town and which country name replaces a code.
TEST(BuildPlaceDirectory, DistinctPlacesWithTheirItemsGiveTheDirectoryOfEveryItem) {
  const MediaPlaceName lyonByCode = named("Lyon", "", "FR", "");
  const MediaPlaceName lyonLower = named("lyon", "Rhône", "fr", "");
  const MediaPlaceName paris = named("Paris", "", "FR", "France");
  const MediaPlaceName lille = named("Lille", "", "FR", "Frankreich");
  const MediaPlaceName oslo = named("Oslo", "", "NO", "");
  const std::vector<MediaPlaceName> everyItem{lyonByCode, oslo,  lyonLower, paris,    lyonByCode,
                                              lille,      paris, oslo,      lyonLower};
  // Listed in the order of first appearance in everyItem, because the first spelling names Lyon
  // and the first country name met replaces FR. The counts below run parallel to this list.
  const std::vector<MediaPlaceName> distinct{lyonByCode, oslo, lyonLower, paris, lille};
  const std::vector<std::int64_t> items{2, 2, 2, 2, 1};
  EXPECT_EQ(buildPlaceDirectory(distinct, items), buildPlaceDirectory(everyItem));
  // France has 2 + 2 + 2 + 1 = 7 items from four distinct places, and Lyon 2 + 2 = 4 from its two
  // spellings.
  EXPECT_EQ(entries(buildPlaceDirectory(distinct, items).places),
            (std::vector<std::string>{"France/country/FR/7", "Lyon/town/FR/4", "NO/country/NO/2", "Oslo/town/NO/2",
                                      "Paris/town/FR/2", "Rhône/region/FR/2", "Lille/town/FR/1"}));
}

TEST(BuildPlaceDirectory, GivesNothingForNoNames) {
  EXPECT_EQ(buildPlaceDirectory({}), MediaPlaceDirectory{});
  EXPECT_TRUE(suggestPlaces(MediaPlaceDirectory{}, "par").empty());
}

MediaPlaceDirectory directoryOf(const std::vector<std::pair<std::string, int>>& towns) {
  std::vector<MediaPlaceName> names;
  for (const auto& [town, count] : towns) {
    // Repeating a name is what gives the town its count. With the region and country left blank,
    // the directory holds towns alone.
    for (int i = 0; i < count; ++i) names.push_back(named(town, "", "", ""));
  }
  return buildPlaceDirectory(names);
}

TEST(SuggestPlaces, OffersWordStartsBeforeInnerMatchesWhateverTheirCounts) {
  const MediaPlaceDirectory directory = directoryOf({{"Lapaul", 9}, {"Saint-Paul", 1}, {"Paulsen", 2}});
  // The hyphen starts a new word, so Saint-Paul with 1 item still comes before Lapaul with 9.
  // Within the word starts the larger count leads, and the typed text is trimmed and its case
  // ignored.
  EXPECT_EQ(namesOf(suggestPlaces(directory, " PAUL ")), (std::vector<std::string>{"Paulsen", "Saint-Paul", "Lapaul"}));
  EXPECT_EQ(namesOf(suggestPlaces(directory, "zz")), std::vector<std::string>{});
}

TEST(SuggestPlaces, OffersTheEightLargestForAnEmptyText) {
  std::vector<std::pair<std::string, int>> towns;
  for (int i = 1; i <= 10; ++i) towns.emplace_back("Town" + std::to_string(i), i);
  const MediaPlaceDirectory directory = directoryOf(towns);
  // Text made of spaces counts as empty. The order is by count, not by name, so Town10 comes
  // first, and Town2 and Town1 fall past the limit of eight.
  EXPECT_EQ(namesOf(suggestPlaces(directory, "  ")),
            (std::vector<std::string>{"Town10", "Town9", "Town8", "Town7", "Town6", "Town5", "Town4", "Town3"}));
}

TEST(SuggestPlaces, StopsAtEightWordStartsWithoutInnerMatches) {
  // Saporta contains "port" inside the word and has the highest count, so it would lead if count
  // came before the kind of match.
  std::vector<std::pair<std::string, int>> towns{{"Saporta", 20}};
  // Counts fall from 10 to 1 as the letters advance, so the last two, "Port i" and "Port j", are
  // the ones cut.
  for (int i = 0; i < 10; ++i) towns.emplace_back("Port " + std::string(1, static_cast<char>('a' + i)), 10 - i);
  const std::vector<std::string> names = namesOf(suggestPlaces(directoryOf(towns), "port"));
  EXPECT_EQ(names,
            (std::vector<std::string>{"Port a", "Port b", "Port c", "Port d", "Port e", "Port f", "Port g", "Port h"}));
}

TEST(SuggestPlaces, JudgesTheCharacterBeforeAMatchWholeAboveTheBmp) {
  // An emoji is no letter: a word starts after it. A Deseret letter (four
  // bytes in UTF-8, a surrogate pair in UTF-16) is one: the match is inner.
  const MediaPlaceDirectory directory =
      directoryOf({{"\xF0\x90\x90\xA8paris", 3}, {"\xF0\x9F\x98\x80paris", 2}, {"Ostparis", 1}});
  // The emoji entry leads with 2 items against 3 because its match starts a word. The other two
  // are inner matches and follow by count.
  EXPECT_EQ(namesOf(suggestPlaces(directory, "Par")),
            (std::vector<std::string>{"\xF0\x9F\x98\x80paris", "\xF0\x90\x90\xA8paris", "Ostparis"}));
}

TEST(SuggestPlaces, FoldsTheTypedText) {
  const MediaPlaceDirectory directory = directoryOf({{"Zürich", 1}, {"Århus", 1}});
  // Typed text and stored names go through the same folding, so "ZUR" finds Zürich without its
  // umlaut, and "år" matches the start of Århus.
  EXPECT_EQ(namesOf(suggestPlaces(directory, "ZUR")), std::vector<std::string>{"Zürich"});
  EXPECT_EQ(namesOf(suggestPlaces(directory, "år")), std::vector<std::string>{"Århus"});
}

}  // namespace
}  // namespace lumarex
