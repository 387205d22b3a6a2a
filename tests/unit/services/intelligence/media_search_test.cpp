/*
 * Checks how media items are turned into folded search text, how an index over a list of them
 * answers typed queries, and when an earlier answer may be reused. Items, album titles and places
 * go into the index first; a text is then parsed into conditions and the list is filtered by them.
 * The index remembers its last parse, filter and suggestions, so several cases look at whether the
 * same object comes back and not just at equal content. Capture times are civil times read in the
 * local zone, which is why cases that depend on dates fix the zone and the present moment. A
 * generated library of 10,000 items compares the sliced build and the narrowed search with results
 * worked out in full.
 */
#include "services/intelligence/media_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/time_zone.hpp"

namespace lumarex {
namespace {

using localtime::CivilTime;

// The id is made from the album and the relative path, so two calls with one name give items with
// the same id. The capture time is converted in the zone in force at the call, so a fixed zone
// must be set before.
AlbumMediaItem itemNamed(std::string fileName, AlbumMediaType type = AlbumMediaType::image,
                         std::optional<CivilTime> taken = std::nullopt) {
  AlbumMediaItem item;
  item.albumId = "album";
  item.relativePath = fileName;
  item.id = albumMediaItemId(item.albumId, item.relativePath);
  item.path = "/pictures/album/" + fileName;
  // The name is moved last, because relativePath and path are both made from it above.
  item.fileName = std::move(fileName);
  item.type = type;
  if (taken) item.takenAt = localtime::fromLocal(*taken);
  return item;
}

// The country code comes before the country. All four are strings, so the compiler does not notice
// a swap.
MediaPlaceName place(std::string town, std::string region, std::string code, std::string country) {
  return MediaPlaceName{std::move(town), std::move(region), std::move(code), std::move(country)};
}

// The expected text also fixes the order of the pieces: file name, album title, year, month, year
// with month, month name, town, region, country and kind.
struct HaystackCase {
  const char* name;
  std::string fileName;
  AlbumMediaType type;
  std::optional<CivilTime> taken;
  std::optional<std::string> albumTitle;
  std::optional<MediaPlaceName> place;
  std::string haystack;
};

// GoogleTest finds this by the argument's type and prints the case's name in a failure; otherwise
// it would print the bytes of the struct.
void PrintTo(const HaystackCase& c, std::ostream* os) {
  *os << c.name;
}

class HaystackTest : public ::testing::TestWithParam<HaystackCase> {
 protected:
  // Being a member, the zone is set before the test body converts any capture time.
  testing::ScopedTimeZone zone_{"Europe/Berlin"};
};

TEST_P(HaystackTest, JoinsTheFoldedPieces) {
  const HaystackCase& c = GetParam();
  // Built here, under the zone of the test, not when the cases are made.
  const AlbumMediaItem item = itemNamed(c.fileName, c.type, c.taken);
  EXPECT_EQ(mediaSearchHaystack(item, c.albumTitle, c.place), c.haystack);
}

// Folding lowers the case and drops accents but keeps hyphens here: "Île-de-France" becomes
// "ile-de-france". An empty or missing piece adds no stray space, and a word that is in both title
// and town stays twice.
INSTANTIATE_TEST_SUITE_P(
    Items, HaystackTest,
    ::testing::Values(HaystackCase{"EveryPiece", "IMG_0042.JPG", AlbumMediaType::image, CivilTime{2023, 7, 14, 18, 30},
                                   "Été à Paris", place("Paris", "Île-de-France", "FR", "France"),
                                   "img_0042.jpg ete a paris 2023 07 2023-07 july paris ile-de-france france photo"},
                      HaystackCase{"NoCaptureTimeNoPlace", "clip.MOV", AlbumMediaType::video, std::nullopt, "Trip",
                                   std::nullopt, "clip.mov trip video"},
                      HaystackCase{"EmptyAlbumTitleAddsNothing", "a.jpg", AlbumMediaType::image, std::nullopt, "",
                                   std::nullopt, "a.jpg photo"},
                      HaystackCase{"NoAlbumTitle", "a.jpg", AlbumMediaType::image, std::nullopt, std::nullopt,
                                   std::nullopt, "a.jpg photo"},
                      HaystackCase{"TownOnly", "a.jpg", AlbumMediaType::image, std::nullopt, std::nullopt,
                                   place("Zürich", "", "CH", ""), "a.jpg zurich photo"},
                      HaystackCase{"CountryCodeIsNoPiece", "a.jpg", AlbumMediaType::image, std::nullopt, std::nullopt,
                                   place("Lyon", "", "FR", "France"), "a.jpg lyon france photo"},
                      // Half past midnight on New Year's Day in Berlin is still 2023 in UTC.
                      HaystackCase{"JanuaryInLocalTime", "b.png", AlbumMediaType::image, CivilTime{2024, 1, 1, 0, 30},
                                   std::nullopt, std::nullopt, "b.png 2024 01 2024-01 january photo"}));

// The title comes from a function that is given the whole item, and it is folded like the other
// pieces: "Ski Ärger" becomes "ski arger".
TEST(HaystackFor, AsksTheTitleOfTheItemsAlbum) {
  const AlbumMediaItem item = itemNamed("x.jpg");
  std::string askedFor;
  const std::string haystack = haystackFor(
      item,
      [&](const AlbumMediaItem& asked) {
        askedFor = asked.id;
        return std::optional<std::string>("Ski Ärger");
      },
      std::nullopt);
  EXPECT_EQ(askedFor, item.id);
  EXPECT_EQ(haystack, "x.jpg ski arger photo");
}

// A small library in Berlin time: a photo of Zürich from 2019, a favourite
// video from Paris in 2023, a photo named after 2019 taken in 2021 without a
// place, and one without a capture time.
class SearchIndexTest : public ::testing::Test {
 protected:
  // Cases refer to these items by position: 0 is the photo of Zürich, 1 the video, 2 the scan and
  // 3 the undated one. A new item belongs at the end.
  void SetUp() override {
    auto items = std::make_shared<std::vector<AlbumMediaItem>>();
    items->push_back(itemNamed("IMG_1.jpg", AlbumMediaType::image, CivilTime{2019, 8, 3, 10}));
    // Taken at midnight exactly, on the border of two days: a search for 2023-06-30 must miss it
    // and one for 2023-07-01 must find it.
    items->push_back(itemNamed("clip.mp4", AlbumMediaType::video, CivilTime{2023, 7, 1}));
    items->back().isFavorite = true;
    items->push_back(itemNamed("2019-scan.png", AlbumMediaType::image, CivilTime{2021, 1, 1}));
    items->push_back(itemNamed("undated.jpg"));
    items_ = items;
    index_.useLocale("en");
    index_.index(items_, titleFor_, placeFor_);
  }

  // Goes through the same filter call as a typed search and returns the names in list order.
  std::vector<std::string> found(const std::string& text) {
    std::vector<std::string> names;
    // The answer holds its list: kept while its items are read.
    const SharedMediaItems answer = index_.filter(text, items_, now());
    for (const AlbumMediaItem& item : *answer) names.push_back(item.fileName);
    return names;
  }

  // A fixed noon keeps words such as "today" from depending on the day of the test run. It is a
  // function and not a constant because the conversion needs the zone of the fixture.
  static localtime::Moment now() { return localtime::fromLocal(CivilTime{2024, 7, 10, 12}); }

  testing::ScopedTimeZone zone_{"Europe/Berlin"};
  AlbumTitleFor titleFor_ = [](const AlbumMediaItem& item) -> std::optional<std::string> {
    if (item.fileName == "clip.mp4") return "Sommer Ferien";
    return std::nullopt;
  };
  PlaceFor placeFor_ = [](const AlbumMediaItem& item) -> std::optional<MediaPlaceName> {
    // Town and region fold to the same name on purpose, so the place conditions also meet an item
    // whose names repeat.
    if (item.fileName == "IMG_1.jpg") return place("Zürich", "Zürich", "CH", "Schweiz");
    if (item.fileName == "clip.mp4") return place("Paris", "Île-de-France", "FR", "France");
    return std::nullopt;
  };
  MediaItems items_;
  SearchIndex index_;
};

struct FilterCase {
  const char* name;
  std::string text;
  std::vector<std::string> found;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << c.name;
}

// Adds the parameter to the fixture by inheritance, so these cases run on the same four items as
// the plain tests.
class SearchIndexFilter : public SearchIndexTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(SearchIndexFilter, KeepsTheItemsThatMeetEveryCondition) {
  EXPECT_EQ(found(GetParam().text), GetParam().found);
}

// A text read as a date or a place is no longer a plain word. "2019" is a year and so misses
// 2019-scan.png, taken in 2021. "aug" stays a word and is found within "august", while "august"
// alone is a date range that holds none of the items. "ch" finds Zürich as a place, although the
// country code is not in the haystack.
INSTANTIATE_TEST_SUITE_P(
    Conditions, SearchIndexFilter,
    ::testing::Values(FilterCase{"EmptyQueryFindsNothing", "  ", {}}, FilterCase{"PunctuationFindsNothing", "!!!", {}},
                      FilterCase{"Type", "videos", {"clip.mp4"}},
                      FilterCase{"Photos", "photos", {"IMG_1.jpg", "2019-scan.png", "undated.jpg"}},
                      FilterCase{"Favourites", "favourites", {"clip.mp4"}},
                      FilterCase{"YearByCaptureNotByName", "2019", {"IMG_1.jpg"}},
                      FilterCase{"WordAndYear", "scan 2021", {"2019-scan.png"}},
                      FilterCase{"DayRangeEndsBeforeItsLastMidnight", "2023-06-30", {}},
                      FilterCase{"DayRangeStartsAtMidnight", "2023-07-01", {"clip.mp4"}},
                      FilterCase{"PlaceWithoutAccent", "zurich", {"IMG_1.jpg"}},
                      FilterCase{"PlaceByCountryCode", "ch", {"IMG_1.jpg"}},
                      FilterCase{"PartOfAPlaceAsAWord", "zur", {"IMG_1.jpg"}},
                      FilterCase{"PlaceTwoWords", "ile de france", {"clip.mp4"}},
                      FilterCase{"AlbumTitleWord", "ferien", {"clip.mp4"}},
                      FilterCase{"EveryWordNeeded", "clip ferien paris", {"clip.mp4"}},
                      FilterCase{"OneWordMissing", "clip winter", {}},
                      FilterCase{"PartOfTheMonthName", "aug", {"IMG_1.jpg"}},
                      FilterCase{"BareMonthIsADate", "august", {}}, FilterCase{"PlaceAndDate", "paris 2019", {}}));

// Equality here means the same answer object. The copied list gives an answer of the same size
// that is still unequal, so the memo goes by the identity of the list and not by its content.
TEST_F(SearchIndexTest, KeepsTheLastFilterForTheSameTextAndList) {
  const SharedMediaItems first = index_.filter("photos", items_, now());
  EXPECT_EQ(index_.filter("photos", items_, now()), first);
  // The same items in another list are another list.
  const auto copy = std::make_shared<const std::vector<AlbumMediaItem>>(*items_);
  const SharedMediaItems other = index_.filter("photos", copy, now());
  EXPECT_NE(other, first);
  EXPECT_EQ(other->size(), first->size());
}

// Comparing addresses shows that an answer refers to the records of the list and holds no copies
// of them. Both the answer for a full match and the one for a partial match must keep to this.
TEST_F(SearchIndexTest, AnswersWithTheListsOwnRecordsWhenEveryItemMatches) {
  // Every haystack here contains a p, be it from the file ending or from "photo".
  const SharedMediaItems all = index_.filter("p", items_, now());
  ASSERT_EQ(all->size(), items_->size());
  for (std::size_t i = 0; i < items_->size(); ++i) EXPECT_EQ(&(*all)[i], &(*items_)[i]) << i;
  // Some of them: the list's own records too, in list order.
  const SharedMediaItems some = index_.filter("jpg", items_, now());
  // The scan is a png and the clip an mp4, which leaves positions 0 and 3.
  ASSERT_EQ(some->size(), 2u);
  EXPECT_EQ(&(*some)[0], &(*items_)[0]);
  EXPECT_EQ(&(*some)[1], &(*items_)[3]);
  EXPECT_EQ(index_.matchingPositions(index_.parse("jpg", now()), items_), (std::vector<std::uint32_t>{0, 3}));
}

// index() returns false for the list it already holds and true when it builds anew. The moved list
// has equal records but is another object, so it is read again, this time with a function that
// knows no places.
TEST_F(SearchIndexTest, IndexesAListOnceAndDropsTheMemosWithANewOne) {
  EXPECT_FALSE(index_.index(items_, titleFor_, placeFor_));
  // Fills the memos for "zurich" before the new list arrives, so the last line asks again for a
  // text the index has already answered.
  const SharedMediaItems before = index_.filter("zurich", items_, now());
  ASSERT_EQ(before->size(), 1u);
  auto moved = std::make_shared<std::vector<AlbumMediaItem>>(*items_);
  EXPECT_TRUE(index_.index(moved, titleFor_, [](const AlbumMediaItem&) { return std::optional<MediaPlaceName>(); }));
  EXPECT_EQ(index_.indexedItems(), moved);
  EXPECT_TRUE(index_.directory().places.empty());
  // "zurich" is no place now; as a word it is in no haystack.
  EXPECT_TRUE(index_.filter("zurich", moved, now())->empty());
}

// The parse memo goes by the text alone: two days later "today" still means the first day. A
// caller that needs the present day has to use parseFresh, which works the range out from the
// given moment.
TEST_F(SearchIndexTest, KeepsTheLastParseForTheSameText) {
  const MediaSearchQuery today = index_.parse("today", now());
  EXPECT_EQ(index_.parse("today", now() + std::chrono::hours(48)), today);
  EXPECT_NE(index_.parseFresh("today", now() + std::chrono::hours(48)), today);
}

TEST_F(SearchIndexTest, ReadsMonthNamesWhenTheLocaleChanges) {
  // In English "März" is no month, so it is left over as the folded word "marz", while 2019 is
  // read as the year.
  EXPECT_EQ(index_.parse("März 2019", now()).words, std::vector<std::string>{"marz"});
  index_.useLocale("de");
  EXPECT_EQ(index_.dateSymbols().dayPattern, "d. MMM y");
  // The same text is parsed again with another result, so a change of locale must also drop the
  // remembered parse.
  EXPECT_TRUE(index_.parse("März 2019", now()).words.empty());
  // As a month of 2019 it is a date range, and the one item of that year was taken in August.
  EXPECT_EQ(found("märz 2019"), std::vector<std::string>{});
  EXPECT_EQ(found("august 2019"), std::vector<std::string>{"IMG_1.jpg"});
}

TEST_F(SearchIndexTest, GivesAnItemMissingFromTheIndexAHaystackOnce) {
  AlbumMediaItem stranger = itemNamed("beach.jpg");
  // An id that is not in the indexed list makes matches() build a haystack for the item itself.
  stranger.id = "other::beach.jpg";
  // The queries are filled in by hand so that the test depends on the matching and not on how a
  // text is parsed.
  MediaSearchQuery beach;
  beach.words = {"beach"};
  EXPECT_TRUE(index_.matches(stranger, beach));
  // Kept under its id from then on, not built again.
  stranger.fileName = "mountain.jpg";
  EXPECT_TRUE(index_.matches(stranger, beach));
  MediaSearchQuery mountain;
  mountain.words = {"mountain"};
  EXPECT_FALSE(index_.matches(stranger, mountain));
}

// Queries are built by hand so that one condition at a time decides. The undated item fails any
// date range, as it has no moment to compare.
TEST_F(SearchIndexTest, MatchesEachConditionAlone) {
  const AlbumMediaItem& zurich = (*items_)[0];
  const AlbumMediaItem& undated = (*items_)[3];
  MediaSearchQuery query;
  query.from = localtime::fromLocal(CivilTime{2019, 8, 3, 10});
  query.to = localtime::fromLocal(CivilTime{2019, 8, 3, 11});
  EXPECT_TRUE(index_.matches(zurich, query));  // from is inclusive
  EXPECT_FALSE(index_.matches(undated, query));
  // With from equal to to the range is empty, and even an item taken at that very moment is
  // outside.
  query.from = query.to = localtime::fromLocal(CivilTime{2019, 8, 3, 10});
  EXPECT_FALSE(index_.matches(zurich, query));  // to is exclusive
  // A fresh query each time, so that the condition tested before does not decide the next one.
  query = MediaSearchQuery{};
  // One place is enough: the photo has "schweiz" and not "france", and still matches.
  query.places = {"schweiz", "france"};
  EXPECT_TRUE(index_.matches(zurich, query));
  EXPECT_FALSE(index_.matches(undated, query));
  query.places = {"zur"};
  EXPECT_FALSE(index_.matches(zurich, query));  // places match whole names
  query = MediaSearchQuery{};
  query.type = AlbumMediaType::video;
  EXPECT_FALSE(index_.matches(zurich, query));
  query = MediaSearchQuery{};
  query.favourites = true;
  EXPECT_FALSE(index_.matches(zurich, query));
  // A query without conditions matches the item here, whereas filter() answers an empty text with
  // nothing. That rule lies in filter(), so callers of matches() have to check for an empty query
  // themselves.
  EXPECT_TRUE(index_.matches(zurich, MediaSearchQuery{}));
}

// Labels are looked up by folded names, in which a hyphen becomes a space: "ile de france" leads
// to "Île-de-France". This differs from the haystack, which keeps the hyphen.
TEST_F(SearchIndexTest, LabelsPlacesAndKeepsTheLastSuggestions) {
  EXPECT_EQ(index_.placeLabels().at("zurich"), "Zürich");
  EXPECT_EQ(index_.placeLabels().at("ile de france"), "Île-de-France");
  const std::vector<LibraryPlace>& suggested = index_.suggestionsFor("fr");
  ASSERT_EQ(suggested.size(), 2u);
  // The name that begins with the text stands before the one that holds it in a later word.
  EXPECT_EQ(suggested[0].name, "France");
  EXPECT_EQ(suggested[1].name, "Île-de-France");
  // The same address shows that the suggestions were kept and not worked out again.
  EXPECT_EQ(&index_.suggestionsFor("fr"), &suggested);
  // Asked last, because suggested is a reference into what the index keeps, and another text may
  // replace that.
  EXPECT_EQ(index_.suggestionsFor("xyz").size(), 0u);
}

// The order is town, region, country and then code, unlike the order of the fields. "Zürich" as
// town and region gives one name, the empty country gives none, and "Москва" does not appear in
// the result.
TEST(FoldedNamesOf, FoldsEachPartOnceAndSkipsEmptyOnes) {
  EXPECT_EQ(foldedNamesOf(place("Zürich", "Zürich", "CH", "")), (std::vector<std::string>{"zurich", "ch"}));
  EXPECT_EQ(foldedNamesOf(place("Saint-Étienne", "Москва", "FR", "France")),
            (std::vector<std::string>{"saint etienne", "france", "fr"}));
}

// narrows(a, b) says that whatever matches a also matches b, so a search for a may look at b's
// matches alone. A wrong true would lose items from an answer, while a wrong false would only cost
// time.
TEST(Narrows, HoldsOnlyWhenEveryConditionOfTheWiderQueryStays) {
  const auto at = [](int year) { return localtime::fromLocal(CivilTime{year, 1, 1}); };
  MediaSearchQuery wider;
  wider.words = {"par", "img"};
  wider.places = {"france", "paris"};
  wider.from = at(2019);
  wider.to = at(2021);
  wider.type = AlbumMediaType::image;
  MediaSearchQuery narrower = wider;
  EXPECT_TRUE(narrows(narrower, wider));
  // Each word of the wider query has to lie within some word of the narrower one: "par" is in
  // "paris" and "img" in "img_2020". The additional "beach" can only remove matches.
  narrower.words = {"img_2020", "paris", "beach"};
  // Places are alternatives, so fewer of them are the stricter condition, the reverse of words.
  narrower.places = {"paris"};
  narrower.from = at(2020);
  narrower.favourites = true;
  EXPECT_TRUE(narrows(narrower, wider));
  EXPECT_FALSE(narrows(wider, narrower));
  // Each row loosens one condition of the narrower query and leaves the others as they were, so a
  // failure points at that condition.
  const std::vector<std::pair<const char*, std::function<void(MediaSearchQuery&)>>> loosened{
      {"a word no longer held",
       [](MediaSearchQuery& q) {
         q.words = {"img_2020", "beach"};
       }},
      {"no place", [](MediaSearchQuery& q) { q.places.clear(); }},
      {"another place", [](MediaSearchQuery& q) { q.places = {"york"}; }},
      {"earlier start", [&](MediaSearchQuery& q) { q.from = at(2018); }},
      {"no start", [](MediaSearchQuery& q) { q.from.reset(); }},
      {"later end", [&](MediaSearchQuery& q) { q.to = at(2022); }},
      {"no end", [](MediaSearchQuery& q) { q.to.reset(); }},
      {"no type", [](MediaSearchQuery& q) { q.type.reset(); }},
      {"another type", [](MediaSearchQuery& q) { q.type = AlbumMediaType::video; }},
  };
  for (const auto& [name, loosen] : loosened) {
    MediaSearchQuery looser = narrower;
    loosen(looser);
    EXPECT_FALSE(narrows(looser, wider)) << name;
  }
  // Tested apart from the rows: the wider query above does not ask for favourites, so dropping the
  // condition there would change nothing.
  MediaSearchQuery favourites;
  favourites.favourites = true;
  EXPECT_FALSE(narrows(MediaSearchQuery{}, favourites));
  EXPECT_TRUE(narrows(favourites, MediaSearchQuery{}));
}

// A library of 10,000 items, more than one slice of the index's build:
// names, albums, dates over three years and places whose first items come
// late, one of them spelt two ways.
MediaItems generatedLibrary() {
  const std::vector<MediaPlaceName> places{
      place("Zürich", "Zürich", "CH", "Schweiz"), place("Paris", "Île-de-France", "FR", "France"),
      place("York", "England", "GB", "United Kingdom"), place("New York", "New York", "US", "United States"),
      place("PARIS", "Île-de-France", "FR", "France")};
  auto items = std::make_shared<std::vector<AlbumMediaItem>>();
  for (int i = 0; i < 10000; ++i) {
    char name[48];
    // The kind, year, month, album and favourite mark repeat with different periods over i, which
    // spreads their combinations over the list.
    const bool video = i % 7 == 3;
    // For i = 10 this gives VID_2020_00010.mp4. The number always starts at the tenth character
    // and has five digits, and generatedPlace reads it from there, so the two must change
    // together.
    std::snprintf(name, sizeof name, "%s_%04d_%05d.%s", video ? "VID" : "IMG", 2019 + i % 3, i, video ? "mp4" : "jpg");
    AlbumMediaItem item =
        itemNamed(name, video ? AlbumMediaType::video : AlbumMediaType::image, CivilTime{2019 + i % 3, 1 + i % 12, 5});
    // itemNamed made the id for another album, so the id is made again once the album is changed.
    item.albumId = i % 4 == 0 ? "trip" : "home";
    item.id = albumMediaItemId(item.albumId, item.relativePath);
    item.isFavorite = i % 11 == 0;
    items->push_back(std::move(item));
  }
  return items;
}

// Works the place out from the file name alone, so that the build and the checks get the same
// answer for an item however often they ask.
std::optional<MediaPlaceName> generatedPlace(const AlbumMediaItem& item) {
  const int i = std::stoi(item.fileName.substr(9, 5));
  // This rule goes before the others: item 5004 has no place although it would count as Paris
  // below. The first item with Paris is 5001, spelt in capitals.
  if (i % 5 == 4) return std::nullopt;
  // Paris only from the second slice on, first in capitals; New York from
  // the third.
  if (i >= 5000 && i % 3 == 0) return place(i < 6000 ? "PARIS" : "Paris", "Île-de-France", "FR", "France");
  // Item 9001 is the first in New York. Before these late ranges, even numbers are in Zürich and
  // odd ones in York.
  if (i >= 9000 && i % 3 == 1) return place("New York", "New York", "US", "United States");
  return i % 2 == 0 ? place("Zürich", "Zürich", "CH", "Schweiz") : place("York", "England", "GB", "United Kingdom");
}

std::optional<std::string> generatedTitle(const AlbumMediaItem& item) {
  // The title holds "Paris" too, so the plain word can match an item of this album whose place is
  // elsewhere.
  if (item.albumId == "trip") return "Été à Paris";
  return std::nullopt;
}

// Compares the sliced build with the simplest way to the same result, one item after the other. No
// zone is fixed, since both sides convert times in whichever zone is in force.
TEST(SearchIndexBuild, MatchesTheDirectoryAndPlacesOfTheWholeList) {
  const MediaItems items = generatedLibrary();
  const SearchIndex::Built built = SearchIndex::build(items, generatedTitle, generatedPlace);
  ASSERT_EQ(built.haystacks.size(), items->size());
  // Places in list order, one entry per located item and with repeats, as the input for a
  // directory made in one go.
  std::vector<MediaPlaceName> onePerItem;
  for (std::size_t i = 0; i < items->size(); ++i) {
    const AlbumMediaItem& item = (*items)[i];
    const auto where = generatedPlace(item);
    EXPECT_EQ(built.haystacks[i], haystackFor(item, generatedTitle, where)) << i;
    EXPECT_EQ(built.positions.at(item.id), i);
    if (!where) {
      EXPECT_EQ(built.placeNamesAt[i], SearchIndex::kNoPlace) << i;
      continue;
    }
    onePerItem.push_back(*where);
    // An ASSERT, because the next line uses the value as an index into placeNameLists, and
    // kNoPlace is not one.
    ASSERT_NE(built.placeNamesAt[i], SearchIndex::kNoPlace) << i;
    EXPECT_EQ(built.placeNameLists[built.placeNamesAt[i]], foldedNamesOf(*where)) << i;
  }
  EXPECT_EQ(*built.directory, buildPlaceDirectory(onePerItem));
  // The spelling met first in list order names the place.
  EXPECT_EQ(built.placeLabels.at("paris"), "PARIS");
}

// Typing a text key by key narrows each search to the last one's matches
// where it can; every answer must be the one a whole search gives.
TEST(SearchIndexNarrowing, FindsWhatAWholeSearchFindsForEveryKey) {
  testing::ScopedTimeZone zone{"Europe/Berlin"};
  const MediaItems items = generatedLibrary();
  const localtime::Moment now = localtime::fromLocal(CivilTime{2024, 7, 10, 12});
  // This index answers each key through filter() and carries its memos from one to the next. The
  // second is asked through matchingPositions(), without an earlier answer, and serves as the
  // reference.
  SearchIndex typed;
  typed.useLocale("en");
  typed.index(items, generatedTitle, generatedPlace);
  SearchIndex whole;
  whole.useLocale("en");
  whole.index(items, generatedTitle, generatedPlace);
  const std::vector<std::string> texts{
      "photos paris",  "img_2020 zur", "videos new york",   "favourites 2019 ete", "paris 2020 img",      "york",
      "ile de france", "vid_2021_0",   "2021 march photos", "par paris",           "trip jpg favourites",
  };
  for (const std::string& text : texts) {
    // Key by key, then back again as Backspace does, then away.
    std::vector<std::string> steps;
    for (std::size_t n = 1; n <= text.size(); ++n) steps.push_back(text.substr(0, n));
    // n is lowered after the comparison: for a text of three letters the steps are two letters,
    // then one, and the loop ends before the empty text, which is added below.
    for (std::size_t n = text.size(); n-- > 1;) steps.push_back(text.substr(0, n));
    steps.push_back("");
    for (const std::string& step : steps) {
      const SharedMediaItems answer = typed.filter(step, items, now);
      std::vector<std::string> found;
      for (const AlbumMediaItem& item : *answer) found.push_back(item.id);
      const MediaSearchQuery& query = whole.parse(step, now);
      std::vector<std::string> expected;
      // An empty query needs its own branch, as matching without conditions would not give the
      // empty answer that filter() gives.
      if (!query.isEmpty()) {
        for (std::uint32_t i : whole.matchingPositions(query, items)) expected.push_back((*items)[i].id);
      }
      // Compares the order as well as the ids: a narrowed answer must stay in list order.
      ASSERT_EQ(found, expected) << "\"" << step << "\" typed towards \"" << text << "\"";
      // Counted by the index, the photos and videos of the answer are
      // those its records hold.
      if (answer->empty()) continue;
      MediaItemOrder::KindCounts counted;
      for (const AlbumMediaItem& item : *answer)
        ++(item.type == AlbumMediaType::video ? counted.videos : counted.photos);
      ASSERT_TRUE(answer->kindCounts().has_value()) << step;
      ASSERT_EQ(*answer->kindCounts(), counted) << "\"" << step << "\" typed towards \"" << text << "\"";
    }
  }
}

// A list that changed after the index was built (an item action turned a
// record over) is matched by its own records, not by what the index read.
TEST(SearchIndexChangedList, MatchesAChangedRecordByItsOwnType) {
  // The index is not told of the changed list. The ids stay the same, so it still knows each
  // record by its id, but what it noted about item 0 no longer holds.
  testing::ScopedTimeZone zone{"Europe/Berlin"};
  const MediaItems items = generatedLibrary();
  const localtime::Moment now = localtime::fromLocal(CivilTime{2024, 7, 10, 12});
  SearchIndex index;
  index.useLocale("en");
  index.index(items, generatedTitle, generatedPlace);
  auto changed = std::make_shared<std::vector<AlbumMediaItem>>(*items);
  // Item 0 has to start as a photo, or turning it into a video would test nothing.
  ASSERT_EQ((*changed)[0].type, AlbumMediaType::image);
  (*changed)[0].type = AlbumMediaType::video;
  const MediaItems changedList = changed;
  const SharedMediaItems videos = index.filter("videos", changedList, now);
  const SharedMediaItems photos = index.filter("photos", changedList, now);
  // Looks for the id, which the change of type leaves as it was.
  const auto holds = [](const SharedMediaItems& answer, const std::string& id) {
    return std::any_of(answer->begin(), answer->end(), [&](const AlbumMediaItem& item) { return item.id == id; });
  };
  EXPECT_TRUE(holds(videos, (*changed)[0].id));
  EXPECT_FALSE(holds(photos, (*changed)[0].id));
  // Its summary counts its own records.
  EXPECT_FALSE(videos->kindCounts().has_value());
}

// The memo also goes by the parsed query: an extra space or a capital letter gives the same
// conditions and so the same answer object, while an added year gives other conditions and a new
// one.
TEST_F(SearchIndexTest, KeepsTheAnswerForAnotherTextOfTheSameQuery) {
  const SharedMediaItems first = index_.filter("photos", items_, now());
  EXPECT_EQ(index_.filter("photos ", items_, now()), first);
  EXPECT_EQ(index_.filter(" Photos", items_, now()), first);
  EXPECT_NE(index_.filter("photos 2019", items_, now()), first);
}

}  // namespace
}  // namespace lumarex
