/*
 * Checks selectOnThisDay, which picks media taken on today's date in earlier years, and
 * occasionInputsFor, which joins dated items with their stored positions. Helpers build a library
 * from local dates; the tests pass it in with a fixed present moment and view counts, then compare
 * the names picked, their order or the number per year. Nothing is picked from fewer than ten
 * qualifying items, so the tests of quotas, spread and ties supply at least ten. Local times
 * depend on the zone in force, so the fixture sets one before it makes a moment.
 */
#include "services/intelligence/on_this_day.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "repositories/media_location_repository.hpp"
#include "support/time_zone.hpp"

namespace lumarex {
namespace {

using Moment = localtime::Moment;

// The same arguments give another instant in another zone, so the wanted ScopedTimeZone has to be
// alive before the call.
Moment at(int year, int month, int day, int hour = 12, int minute = 0) {
  localtime::CivilTime civil;
  civil.year = year;
  civil.month = month;
  civil.day = day;
  civil.hour = hour;
  civil.minute = minute;
  return localtime::fromLocal(civil);
}

// The view counts below are keyed by the id made here, "al::" plus the name, so both must keep the
// same form.
AlbumMediaItem media(const std::string& name, std::optional<Moment> takenAt) {
  AlbumMediaItem item;
  item.id = "al::" + name;
  item.albumId = "al";
  item.fileName = name;
  item.relativePath = name;
  item.path = "/lib/al/" + name;
  item.takenAt = takenAt;
  return item;
}

// `count` items of one day, one an hour from 08:00.
std::vector<AlbumMediaItem> day(int year, int month, int dayOfMonth, int count, const std::string& prefix = "") {
  std::vector<AlbumMediaItem> out;
  for (int i = 0; i < count; ++i) {
    // Fourteen items fill 08:00 to 21:00, then the hour wraps and the minute rises: i = 14 gives
    // 08:01. So no two items share a time and none runs past midnight.
    out.push_back(media(prefix + std::to_string(year) + "-" + std::to_string(i) + ".jpg",
                        at(year, month, dayOfMonth, 8 + i % 14, i / 14)));
  }
  return out;
}

std::vector<std::string> names(const std::vector<OnThisDayItem>& picked) {
  std::vector<std::string> out;
  for (const auto& p : picked) out.push_back(p.item.fileName);
  return out;
}

// A year without picks gets no entry, so comparing whole maps also catches a year that should be
// absent.
std::map<int, int> perYearsAgo(const std::vector<OnThisDayItem>& picked) {
  std::map<int, int> out;
  for (const auto& p : picked) out[p.yearsAgo] += 1;
  return out;
}

class OnThisDayTest : public ::testing::Test {
 protected:
  // Must stay above now_: members are initialised in the order declared, and at() has to read
  // 10:00 as Berlin time.
  testing::ScopedTimeZone zone_{"Europe/Berlin"};
  const Moment now_ = at(2025, 7, 14, 10, 0);
};

// Thirteen items come first, but nine count: today's own, a later year's, an undated one and one
// from 23:59 the day before add nothing. The tenth, at midnight exactly, tips the result from
// nothing to ten.
TEST_F(OnThisDayTest, TenQualifyingItemsAreNeededAndOthersNeverQualify) {
  auto library = day(2020, 7, 14, 9);
  library.push_back(media("today.jpg", at(2025, 7, 14, 8)));
  library.push_back(media("future.jpg", at(2026, 7, 14, 8)));
  library.push_back(media("undated.jpg", std::nullopt));
  library.push_back(media("eve.jpg", at(2019, 7, 13, 23, 59)));
  EXPECT_TRUE(selectOnThisDay(library, now_, {}).empty());
  library.push_back(media("tenth.jpg", at(2019, 7, 14, 0, 0)));
  const auto picked = selectOnThisDay(library, now_, {});
  ASSERT_EQ(picked.size(), 10u);
  EXPECT_EQ(picked.front().item.fileName, "2020-0.jpg") << "last year first";
  EXPECT_EQ(picked.front().yearsAgo, 5);
  EXPECT_EQ(picked.back().item.fileName, "tenth.jpg");
  EXPECT_EQ(picked.back().yearsAgo, 6);
  EXPECT_EQ(selectOnThisDay(library, now_, {}, 10).size(), 10u);
}

TEST_F(OnThisDayTest, LeapDaysShowOnTheTwentyEighthOfCommonYearsOnly) {
  // Santiago's local date, not UTC's: 22:00 there on 29 February is
  // 1 March in UTC.
  testing::ScopedTimeZone santiago("America/Santiago");
  // Built after the switch of zone, because day() reads its hours in the zone in force at the
  // call.
  auto library = day(2020, 2, 29, 5, "leap");
  for (auto& item : day(2016, 2, 29, 5, "leap")) library.push_back(item);
  // Dated by UTC this item would drop out and leave 9 for 29 February 2024, below the minimum, so
  // that case would give 0 instead of 10.
  library.back().takenAt = at(2016, 2, 29, 22, 0);
  for (auto& item : day(2023, 2, 28, 5, "plain")) library.push_back(item);
  struct Case {
    const char* name;
    Moment now;
    std::size_t expected;
  };
  const std::vector<Case> cases = {
      {"28 February 2025 shows both days", at(2025, 2, 28, 9), 15},
      {"28 February 2024 shows only the 28th", at(2024, 2, 28, 9), 0},  // 5 are too few
      {"29 February 2024 shows only the 29th", at(2024, 2, 29, 9), 10},
      {"1 March never shows them", at(2025, 3, 1, 9), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(selectOnThisDay(library, c.now, {}).size(), c.expected) << c.name;
}

TEST_F(OnThisDayTest, QuotasGoRoundTheYearsFromLastYearOn) {
  auto library = day(2024, 7, 14, 3);
  for (auto& item : day(2023, 7, 14, 15)) library.push_back(item);
  for (auto& item : day(2022, 7, 14, 4)) library.push_back(item);
  // 22 items compete for 20 places. Three rounds take 3 from each year and use up 2024; a fourth
  // takes one each from 2023 and 2022 and uses up 2022; the 9 places left go to 2023, 4 + 9 = 13.
  EXPECT_EQ(perYearsAgo(selectOnThisDay(library, now_, {}, 20)), (std::map<int, int>{{1, 3}, {2, 13}, {3, 4}}));

  std::vector<AlbumMediaItem> twelveYears;
  for (int year = 2013; year <= 2024; ++year) {
    for (auto& item : day(year, 7, 14, 5)) twelveYears.push_back(item);
  }
  std::map<int, int> expected;
  // The first round gives each of the 12 years one place, and the 8 left go to the latest years.
  for (int yearsAgo = 1; yearsAgo <= 12; ++yearsAgo) expected[yearsAgo] = yearsAgo <= 8 ? 2 : 1;
  EXPECT_EQ(perYearsAgo(selectOnThisDay(twelveYears, now_, {}, 20)), expected);
}

// Picks are made in one order and returned in another, by time. Without views 08:00 is taken, then
// 20:00, then 14:00, which is 6 h from both.
TEST_F(OnThisDayTest, PicksSpreadAcrossTheDayFromTheMostViewedItem) {
  // 13 items of 2024, one an hour from 08:00 to 20:00.
  const auto library = day(2024, 7, 14, 13);
  // No views: the earliest first, then the farthest, then the middle.
  EXPECT_EQ(names(selectOnThisDay(library, now_, {}, 3)),
            (std::vector<std::string>{"2024-0.jpg", "2024-6.jpg", "2024-12.jpg"}));
  // 11:00 most viewed: 20:00 is farthest from it; 15:00 and 16:00 lie 4 h
  // from the picks, and the earlier wins.
  const MediaViewCounts views{{"al::2024-3.jpg", 5}, {"al::2024-1.jpg", 2}};
  // The two views of 2024-1.jpg change nothing: the counts settle where to start, and distance
  // decides from there.
  EXPECT_EQ(names(selectOnThisDay(library, now_, views, 3)),
            (std::vector<std::string>{"2024-3.jpg", "2024-7.jpg", "2024-12.jpg"}));
}

TEST_F(OnThisDayTest, EqualCountsAndTimesFallBackToTimeThenName) {
  std::vector<AlbumMediaItem> library;
  for (const char* name : {"b.jpg", "a.jpg", "c.jpg", "e.jpg", "d.jpg"})
    library.push_back(media(name, at(2024, 7, 14, 9)));
  for (auto& item : day(2023, 7, 14, 5)) library.push_back(item);
  const MediaViewCounts views{{"al::c.jpg", 1}, {"al::d.jpg", 1}};
  const auto picked = selectOnThisDay(library, now_, views, 6);
  // Year 2024 gets 3: c.jpg (viewed, first by name of the two), then the
  // others at distance 0 in name order.
  const auto picks = names(picked);
  ASSERT_EQ(picks.size(), 6u);
  // The picks of one year come back by time, then name, so c.jpg stands last here though it was
  // picked first.
  EXPECT_EQ(std::vector<std::string>(picks.begin(), picks.begin() + 3),
            (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
}

// Detection reads each dated item once, in item order, with what its stored
// record says of its place: a record without a position (a file that holds
// none) and a missing record both leave the item unlocated.
TEST(OccasionInputsFor, DatedItemsInOrderWithTheirRecordsPositionAndPlace) {
  AlbumMediaItem located = media("located.jpg", at(2024, 5, 1));
  located.sizeBytes = 10;
  AlbumMediaItem undated = media("undated.jpg", std::nullopt);
  AlbumMediaItem negative = media("negative.jpg", at(2023, 1, 2));
  AlbumMediaItem unread = media("unread.jpg", at(2022, 3, 4));
  AlbumMediaItem unnamed = media("unnamed.jpg", at(2021, 6, 7));
  const MediaPlaceName paris{"Paris", "Île-de-France", "FR", "France"};
  // The undated item has a record too, so its absence from the result comes from the missing date.
  // For unread.jpg there is no entry, while negative.jpg has one that holds nothing.
  std::unordered_map<std::string, MediaLocation> locations{
      {MediaLocationRepository::keyFor(located), MediaLocation{metadata::MediaCoordinates{48.85, 2.35}, paris}},
      {MediaLocationRepository::keyFor(undated), MediaLocation{metadata::MediaCoordinates{1, 2}, std::nullopt}},
      {MediaLocationRepository::keyFor(negative), MediaLocation{}},
      {MediaLocationRepository::keyFor(unnamed), MediaLocation{metadata::MediaCoordinates{-33.9, 151.2}, std::nullopt}},
  };
  // Another size is another file: its record is not this item's.
  AlbumMediaItem resized = located;
  resized.id = "al::resized.jpg";
  resized.sizeBytes = 11;

  const std::vector<OccasionInput> inputs =
      occasionInputsFor({located, undated, negative, unread, unnamed, resized}, locations);

  // Six items give five inputs, in the order passed in and not by date. Fields left out keep their
  // defaults, which is how an unlocated item must look.
  const std::vector<OccasionInput> expected{
      {.id = located.id, .takenAt = *located.takenAt, .lat = 48.85, .lon = 2.35, .place = paris},
      {.id = negative.id, .takenAt = *negative.takenAt},
      {.id = unread.id, .takenAt = *unread.takenAt},
      {.id = unnamed.id, .takenAt = *unnamed.takenAt, .lat = -33.9, .lon = 151.2},
      {.id = resized.id, .takenAt = *resized.takenAt},
  };
  EXPECT_EQ(inputs, expected);
}

}  // namespace
}  // namespace lumarex
