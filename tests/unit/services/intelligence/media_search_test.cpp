#include "services/intelligence/media_search.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/time_zone.hpp"

namespace lumarex {
namespace {

using localtime::CivilTime;

AlbumMediaItem itemNamed(std::string fileName, AlbumMediaType type = AlbumMediaType::image,
                         std::optional<CivilTime> taken = std::nullopt) {
  AlbumMediaItem item;
  item.albumId = "album";
  item.relativePath = fileName;
  item.id = albumMediaItemId(item.albumId, item.relativePath);
  item.path = "/pictures/album/" + fileName;
  item.fileName = std::move(fileName);
  item.type = type;
  if (taken) item.takenAt = localtime::fromLocal(*taken);
  return item;
}

MediaPlaceName place(std::string town, std::string region, std::string code, std::string country) {
  return MediaPlaceName{std::move(town), std::move(region), std::move(code), std::move(country)};
}

struct HaystackCase {
  const char* name;
  std::string fileName;
  AlbumMediaType type;
  std::optional<CivilTime> taken;
  std::optional<std::string> albumTitle;
  std::optional<MediaPlaceName> place;
  std::string haystack;
};

void PrintTo(const HaystackCase& c, std::ostream* os) {
  *os << c.name;
}

class HaystackTest : public ::testing::TestWithParam<HaystackCase> {
 protected:
  testing::ScopedTimeZone zone_{"Europe/Berlin"};
};

TEST_P(HaystackTest, JoinsTheFoldedPieces) {
  const HaystackCase& c = GetParam();
  // Built here, under the zone of the test, not when the cases are made.
  const AlbumMediaItem item = itemNamed(c.fileName, c.type, c.taken);
  EXPECT_EQ(mediaSearchHaystack(item, c.albumTitle, c.place), c.haystack);
}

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
  void SetUp() override {
    auto items = std::make_shared<std::vector<AlbumMediaItem>>();
    items->push_back(itemNamed("IMG_1.jpg", AlbumMediaType::image, CivilTime{2019, 8, 3, 10}));
    items->push_back(itemNamed("clip.mp4", AlbumMediaType::video, CivilTime{2023, 7, 1}));
    items->back().isFavorite = true;
    items->push_back(itemNamed("2019-scan.png", AlbumMediaType::image, CivilTime{2021, 1, 1}));
    items->push_back(itemNamed("undated.jpg"));
    items_ = items;
    index_.useLocale("en");
    index_.index(items_, titleFor_, placeFor_);
  }

  std::vector<std::string> found(const std::string& text) {
    std::vector<std::string> names;
    for (const AlbumMediaItem& item : *index_.filter(text, items_, now())) names.push_back(item.fileName);
    return names;
  }

  static localtime::Moment now() { return localtime::fromLocal(CivilTime{2024, 7, 10, 12}); }

  testing::ScopedTimeZone zone_{"Europe/Berlin"};
  AlbumTitleFor titleFor_ = [](const AlbumMediaItem& item) -> std::optional<std::string> {
    if (item.fileName == "clip.mp4") return "Sommer Ferien";
    return std::nullopt;
  };
  PlaceFor placeFor_ = [](const AlbumMediaItem& item) -> std::optional<MediaPlaceName> {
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

class SearchIndexFilter : public SearchIndexTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(SearchIndexFilter, KeepsTheItemsThatMeetEveryCondition) {
  EXPECT_EQ(found(GetParam().text), GetParam().found);
}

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

TEST_F(SearchIndexTest, KeepsTheLastFilterForTheSameTextAndList) {
  const MediaItems first = index_.filter("photos", items_, now());
  EXPECT_EQ(index_.filter("photos", items_, now()), first);
  // The same items in another list are another list.
  const auto copy = std::make_shared<const std::vector<AlbumMediaItem>>(*items_);
  const MediaItems other = index_.filter("photos", copy, now());
  EXPECT_NE(other, first);
  EXPECT_EQ(other->size(), first->size());
}

TEST_F(SearchIndexTest, AnswersWithTheListItselfWhenEveryItemMatches) {
  EXPECT_EQ(index_.filter("p", items_, now()), items_);
  EXPECT_EQ(index_.matchingPositions(index_.parse("jpg", now()), items_), (std::vector<std::uint32_t>{0, 3}));
}

TEST_F(SearchIndexTest, IndexesAListOnceAndDropsTheMemosWithANewOne) {
  EXPECT_FALSE(index_.index(items_, titleFor_, placeFor_));
  const MediaItems before = index_.filter("zurich", items_, now());
  ASSERT_EQ(before->size(), 1u);
  auto moved = std::make_shared<std::vector<AlbumMediaItem>>(*items_);
  EXPECT_TRUE(index_.index(moved, titleFor_, [](const AlbumMediaItem&) { return std::optional<MediaPlaceName>(); }));
  EXPECT_EQ(index_.indexedItems(), moved);
  EXPECT_TRUE(index_.directory().places.empty());
  // "zurich" is no place now; as a word it is in no haystack.
  EXPECT_TRUE(index_.filter("zurich", moved, now())->empty());
}

TEST_F(SearchIndexTest, KeepsTheLastParseForTheSameText) {
  const MediaSearchQuery today = index_.parse("today", now());
  EXPECT_EQ(index_.parse("today", now() + std::chrono::hours(48)), today);
  EXPECT_NE(index_.parseFresh("today", now() + std::chrono::hours(48)), today);
}

TEST_F(SearchIndexTest, ReadsMonthNamesWhenTheLocaleChanges) {
  EXPECT_EQ(index_.parse("März 2019", now()).words, std::vector<std::string>{"marz"});
  index_.useLocale("de");
  EXPECT_EQ(index_.dateSymbols().dayPattern, "d. MMM y");
  EXPECT_TRUE(index_.parse("März 2019", now()).words.empty());
  EXPECT_EQ(found("märz 2019"), std::vector<std::string>{});
  EXPECT_EQ(found("august 2019"), std::vector<std::string>{"IMG_1.jpg"});
}

TEST_F(SearchIndexTest, GivesAnItemMissingFromTheIndexAHaystackOnce) {
  AlbumMediaItem stranger = itemNamed("beach.jpg");
  stranger.id = "other::beach.jpg";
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

TEST_F(SearchIndexTest, MatchesEachConditionAlone) {
  const AlbumMediaItem& zurich = (*items_)[0];
  const AlbumMediaItem& undated = (*items_)[3];
  MediaSearchQuery query;
  query.from = localtime::fromLocal(CivilTime{2019, 8, 3, 10});
  query.to = localtime::fromLocal(CivilTime{2019, 8, 3, 11});
  EXPECT_TRUE(index_.matches(zurich, query));  // from is inclusive
  EXPECT_FALSE(index_.matches(undated, query));
  query.from = query.to = localtime::fromLocal(CivilTime{2019, 8, 3, 10});
  EXPECT_FALSE(index_.matches(zurich, query));  // to is exclusive
  query = MediaSearchQuery{};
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
  EXPECT_TRUE(index_.matches(zurich, MediaSearchQuery{}));
}

TEST_F(SearchIndexTest, LabelsPlacesAndKeepsTheLastSuggestions) {
  EXPECT_EQ(index_.placeLabels().at("zurich"), "Zürich");
  EXPECT_EQ(index_.placeLabels().at("ile de france"), "Île-de-France");
  const std::vector<LibraryPlace>& suggested = index_.suggestionsFor("fr");
  ASSERT_EQ(suggested.size(), 2u);
  EXPECT_EQ(suggested[0].name, "France");
  EXPECT_EQ(suggested[1].name, "Île-de-France");
  EXPECT_EQ(&index_.suggestionsFor("fr"), &suggested);
  EXPECT_EQ(index_.suggestionsFor("xyz").size(), 0u);
}

TEST(FoldedNamesOf, FoldsEachPartOnceAndSkipsEmptyOnes) {
  EXPECT_EQ(foldedNamesOf(place("Zürich", "Zürich", "CH", "")), (std::vector<std::string>{"zurich", "ch"}));
  EXPECT_EQ(foldedNamesOf(place("Saint-Étienne", "Москва", "FR", "France")),
            (std::vector<std::string>{"saint etienne", "france", "fr"}));
}

}  // namespace
}  // namespace lumarex
