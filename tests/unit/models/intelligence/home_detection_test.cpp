/*
 * Checks how located captures become home candidates and, given enough distinct days, a home.
 * Tests build item lists with `daily` or `item` and pass them to homeClusters, homeCandidates or
 * detectHome, then look at the merged cells, day counts, mean position and place label. Days are
 * local calendar days, so the fixture fixes the time zone while a test runs.
 */
#include "models/intelligence/home_detection.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "occasion_fixtures.hpp"
#include "support/time_zone.hpp"

namespace lumarex {
namespace {

using namespace occasion_fixtures;

class HomeDetectionTest : public ::testing::Test {
 protected:
  // One located item a day at noon for each of `days` days from `first`.
  static std::vector<OccasionInput> daily(const std::string& prefix, int firstDay, int days, double lat, double lon,
                                          std::optional<MediaPlaceName> place = std::nullopt) {
    std::vector<OccasionInput> out;
    for (int d = 0; d < days; ++d) {
      // The id is the prefix plus the day's offset, so runs appended to one library need different
      // prefixes to keep ids distinct.
      out.push_back(item(prefix + std::to_string(d), at(2023, 3, firstDay + d, 12), lat, lon, place));
    }
    return out;
  }

  testing::ScopedTimeZone zone_{"Europe/Berlin"};
};

TEST_F(HomeDetectionTest, AHomeNeedsTwentyDistinctDaysButCandidatesDoNot) {
  const auto nineteen = daily("a", 1, 19, 52.52, 13.40);
  EXPECT_FALSE(detectHome(nineteen));
  const auto candidates = homeCandidates(nineteen);
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0].days, 19);

  // Two neighbouring cells of 12 days each, sharing 3: 21 days once merged.
  const double south = 52.3;
  // About 0.216° of latitude, just inside the 25 km merge limit.
  const double north = south + 24 / 111.195;  // 24 km
  // If both latitudes fell in one cell, the test would pass without any merge taking place.
  ASSERT_NE(std::floor(south / kHomeCellDegrees), std::floor(north / kHomeCellDegrees));
  auto library = daily("a", 1, 12, south, 13.0);
  append(library, daily("b", 10, 12, north, 13.0));
  const auto home = detectHome(library);
  ASSERT_TRUE(home);
  EXPECT_EQ(home->days, 21);
  // Each cell holds 12 items, so the mean over all items is the midpoint.
  EXPECT_NEAR(home->lat, (south + north) / 2, 1e-9);
}

TEST_F(HomeDetectionTest, CellsMergeAtTwentyFiveKilometresAndNotBeyond) {
  const Straddle around = latitudesAround(-0.1, 25);
  // The computed distance must be exactly 25.0, as the next check shows that the limit itself
  // still merges.
  ASSERT_EQ(approximateDistanceKm(around.a, 0, around.atMost, 0), 25.0);
  ASSERT_NE(std::floor(around.a / kHomeCellDegrees), std::floor(around.atMost / kHomeCellDegrees));
  const std::vector<OccasionInput> atTheLimit{item("a", at(2023, 3, 1, 12), around.a, 0.0),
                                              item("b", at(2023, 3, 2, 12), around.atMost, 0.0)};
  EXPECT_EQ(homeClusters(atTheLimit).size(), 1u);
  const std::vector<OccasionInput> apart{item("a", at(2023, 3, 1, 12), around.a, 0.0),
                                         item("b", at(2023, 3, 2, 12), around.beyond, 0.0)};
  EXPECT_EQ(homeClusters(apart).size(), 2u);
}

TEST_F(HomeDetectionTest, AClusterAcrossTheAntimeridianStaysThere) {
  auto library = daily("e", 1, 12, -17.0, 179.98);
  append(library, daily("w", 13, 12, -17.0, -179.97));
  const auto home = detectHome(library);
  ASSERT_TRUE(home);
  EXPECT_EQ(home->days, 24);
  // A plain average of 179.98 and -179.97 would be 0.005, on the other side of the world. The
  // result may lie on either side of the meridian, hence the absolute value.
  EXPECT_GT(std::abs(home->lon), 179.9) << home->lon;
  EXPECT_LT(home->lon, 180.0);
}

TEST_F(HomeDetectionTest, APolarClusterGetsAFiniteHome) {
  // At 89.9° a cell is 100 times wider than high (the cosine's floor), and
  // 115° of longitude there are a few kilometres.
  std::vector<OccasionInput> library;
  for (int d = 0; d < 24; ++d) {
    library.push_back(item("p" + std::to_string(d), at(2023, 3, 1 + d, 12), 89.9, -10.0 + 5.0 * d));
  }
  const auto home = detectHome(library);
  ASSERT_TRUE(home);
  EXPECT_EQ(home->days, 24);
  EXPECT_NEAR(home->lat, 89.9, 1e-9);
  EXPECT_TRUE(std::isfinite(home->lon));
  EXPECT_GE(home->lon, -180.0);
  EXPECT_LT(home->lon, 180.0);
}

TEST_F(HomeDetectionTest, ModalPlaceTiesGoToTheFirstLabelInCodeUnitOrder) {
  const MediaPlaceName vienna{"Vienna", "Wien", "AT", "Austria"};
  const MediaPlaceName linz{"Linz", "Upper Austria", "AT", "Austria"};
  auto library = daily("v", 1, 3, 48.2, 16.37, vienna);
  append(library, daily("l", 4, 3, 48.2, 16.37, linz));
  append(library, daily("n", 7, 2, 48.2, 16.37));
  const auto candidates = homeCandidates(library);
  ASSERT_EQ(candidates.size(), 1u);
  // Both labels have three items, and Linz wins although Vienna was met first. The two items
  // without a label add to the eight days but not to the vote.
  EXPECT_EQ(candidates[0].place, linz);
  EXPECT_EQ(candidates[0].days, 8);
}

TEST_F(HomeDetectionTest, UndatedOldAndUnlocatedItemsAreIgnored) {
  auto library = daily("a", 1, 19, 52.52, 13.40);
  // Each rejected item has a day of its own, so counting even one would make the twentieth day and
  // produce a home. This one is a minute short of 1980.
  library.push_back(item("old", at(1979, 12, 31, 23, 59), 52.52, 13.40));
  library.push_back(item("nowhere", at(2023, 4, 20, 12)));
  library.push_back(item("half", at(2023, 4, 21, 12), 52.52, std::nullopt));
  library.push_back(item("nan", at(2023, 4, 22, 12), std::nan(""), 13.40));
  library.push_back(item("inf", at(2023, 4, 23, 12), 52.52, HUGE_VAL));
  EXPECT_FALSE(detectHome(library));
  library.push_back(item("twentieth", at(2023, 4, 24, 12), 52.52, 13.40));
  ASSERT_TRUE(detectHome(library));
  EXPECT_EQ(detectHome(library)->days, 20);
}

}  // namespace
}  // namespace lumarex
