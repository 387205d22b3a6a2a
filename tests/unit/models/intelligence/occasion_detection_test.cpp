/*
 * Checks how dated and partly located media items are grouped into events, day outs and trips, and
 * how an occasion gets its name parts. Each test builds a small library from the shared fixtures,
 * runs the detection with or without a home location, and mostly compares only the kind and size
 * of each result, oldest first. The cases sit close to the limits for pauses, distances and item
 * counts, so a changed limit shows up as a split, joined or missing occasion. Times are local to
 * Berlin, and the zone has to be set before any of them is made.
 */
#include "models/intelligence/occasion_detection.hpp"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "occasion_fixtures.hpp"
#include "support/time_zone.hpp"

namespace lumarex {
namespace {

using namespace occasion_fixtures;

// Berlin, and places at known distances north of it on its meridian.
constexpr double kHomeLat = 52.52;
constexpr double kLon = 13.40;
// Length of one degree of latitude on a sphere of the mean Earth radius: 6371.0088 × π / 180 is
// about 111.195.
constexpr double kKmPerDegree = 111.195;
// Holds only for points that share a longitude. north(300) is 52.52 + 2.698, about 55.218. The
// constant is rounded, so exact limits need latitudesAround instead.
double north(double km) {
  return kHomeLat + km / kKmPerDegree;
}

// The fields are town, region, country code and country name; the ranking test below shows where
// each one ends up.
const MediaPlaceName kBerlin{"Berlin", "Berlin", "DE", "Germany"};
const MediaPlaceName kVienna{"Vienna", "Wien", "AT", "Austria"};

// Returns a new value on each call, so a test can clear the place without affecting others.
HomeLocation berlinHome() {
  return HomeLocation{kHomeLat, kLon, 40, kBerlin};
}

// Reduces an occasion to what most tests compare. The defaulted equality is what lets EXPECT_EQ
// compare whole vectors.
struct Summary {
  OccasionKind kind;
  std::size_t items;
  bool operator==(const Summary&) const = default;
};
void PrintTo(const Summary& s, std::ostream* out) {
  *out << s.kind << " of " << s.items;
}

// Oldest first, to read like the library.
std::vector<Summary> summarise(const std::vector<MediaOccasion>& occasions) {
  // Walks backwards because detection returns the newest occasion first.
  std::vector<Summary> out;
  for (auto it = occasions.rbegin(); it != occasions.rend(); ++it) out.push_back({it->kind, it->itemIds.size()});
  return out;
}

class OccasionDetectionTest : public ::testing::Test {
 protected:
  testing::ScopedTimeZone zone_{"Europe/Berlin"};
  // Declared after zone_ on purpose: members are initialised in order, and at() converts with the
  // zone then in force. Swapped, 09:00 would be taken in the machine's own zone.
  const Moment morning_ = at(2024, 5, 10, 9, 0);
};

TEST_F(OccasionDetectionTest, SessionsBreakAtLongPausesAndAtBigJumpsAfterAnHour) {
  struct Case {
    const char* name;
    // Counted from the last item of the first burst, not from its start.
    int pauseMinutes;
    double secondKm;  // how far north of the first burst the second lies; < 0: no positions
    std::vector<Summary> expected;
  };
  // Six items are enough for an event, so a split shows as two sixes and a join as one twelve. The
  // far case uses 150.5 km to stay clear of the rounding in north().
  const std::vector<Case> cases = {
      {"360 minutes split", 360, -1, {{OccasionKind::event, 6}, {OccasionKind::event, 6}}},
      {"359 minutes join", 359, -1, {{OccasionKind::event, 12}}},
      {"150 km after 60 minutes split", 60, 150.5, {{OccasionKind::event, 6}, {OccasionKind::event, 6}}},
      {"150 km after 59 minutes join", 59, 150.5, {{OccasionKind::event, 12}}},
      {"149 km after 60 minutes join", 60, 149, {{OccasionKind::event, 12}}},
  };
  for (const auto& c : cases) {
    const bool located = c.secondKm >= 0;
    auto library = burst("a", morning_, 6, located ? std::optional(kHomeLat) : std::nullopt,
                         located ? std::optional(kLon) : std::nullopt);
    // A burst of six ends at minute 5, so a pause of 360 puts the second one at minute 365, which
    // is 15:05.
    append(library, burst("b", morning_ + minutes(5 + c.pauseMinutes), 6,
                          located ? std::optional(north(c.secondKm)) : std::nullopt,
                          located ? std::optional(kLon) : std::nullopt));
    EXPECT_EQ(summarise(detectOccasions(library, std::nullopt)), c.expected) << c.name;
  }
}

TEST_F(OccasionDetectionTest, SessionsJoinWithinThirtySixHoursAndSixtyKilometres) {
  // No two reals lie exactly 60 km apart for the distance helper: the
  // nearest on either side of it.
  const Straddle sixty = latitudesAround(kHomeLat, 60);
  // Guards the fixture: a latitude well short of 60 km would make the limit cases below pass
  // without testing the limit.
  ASSERT_GT(approximateDistanceKm(sixty.a, 0, sixty.atMost, 0), 59.999999);
  struct Case {
    const char* name;
    std::int64_t gapSeconds;
    double secondLat;
    std::vector<Summary> expected;
  };
  // With three items each, neither session is an occasion alone, so an empty result means they did
  // not join. 129,600 seconds run from 09:02 to 21:02 the next day, which makes two days and a
  // trip. The seven-hour gaps exceed the 360-minute pause, so the sessions are separate and
  // distance alone decides whether they join.
  const std::vector<Case> cases = {
      {"36 hours apart", 129'600, sixty.a, {{OccasionKind::trip, 6}}},
      {"one second more", 129'601, sixty.a, {}},
      {"60 km apart", 7 * 3600, sixty.atMost, {{OccasionKind::event, 6}}},
      {"just beyond 60 km", 7 * 3600, sixty.beyond, {}},
      {"61 km apart", 7 * 3600, north(61), {}},
  };
  for (const auto& c : cases) {
    // Three items each; only the first of each is located, so the place of
    // each session is exactly its position.
    std::vector<OccasionInput> library{item("a0", morning_, sixty.a, kLon), item("a1", morning_ + minutes(1)),
                                       item("a2", morning_ + minutes(2))};
    // The gap starts at the last item of the first session, two minutes after morning_.
    const Moment second = morning_ + minutes(2) + seconds(c.gapSeconds);
    append(library,
           {item("b0", second, c.secondLat, kLon), item("b1", second + minutes(1)), item("b2", second + minutes(2))});
    EXPECT_EQ(summarise(detectOccasions(library, std::nullopt)), c.expected) << c.name;
  }
}

TEST_F(OccasionDetectionTest, AwayFromHomeSessionsWithoutPositionsJoinOnlyBetweenAwayOnes) {
  const double away = north(300);
  // Holds the first two sessions. Both libraries copy it and differ only in where the third
  // session lies.
  auto trip = burst("a", morning_, 3, away, kLon);
  append(trip, burst("b", morning_ + std::chrono::hours(10), 3));  // no positions
  auto tail = burst("c", morning_ + std::chrono::hours(20), 3, away, kLon);
  auto library = trip;
  append(library, tail);
  EXPECT_EQ(summarise(detectOccasions(library, berlinHome())), (std::vector<Summary>{{OccasionKind::trip, 9}}));

  auto homeward = trip;
  append(homeward, burst("c", morning_ + std::chrono::hours(20), 3, kHomeLat, kLon));
  EXPECT_EQ(summarise(detectOccasions(homeward, berlinHome())), (std::vector<Summary>{}))
      << "a session near home ends the outing: 3 away and 3 unplaced are too few";
}

TEST_F(OccasionDetectionTest, NearHomeALongGroupIsAnOccasionOnlyWithAnotherCountry) {
  // Nine hours of pictures at home: too long for an event.
  std::vector<OccasionInput> library;
  // Items at 09:00, 10:00 and so on to 18:00. Each pause is far below 360 minutes, so they form
  // one session of nine hours.
  for (int i = 0; i < 10; ++i)
    library.push_back(item("h" + std::to_string(i), morning_ + minutes(60 * i), kHomeLat, kLon, kBerlin));
  EXPECT_TRUE(detectOccasions(library, berlinHome()).empty());
  // Only the place name changes while the coordinates stay at home, and one foreign country among
  // ten items is enough.
  library[4].place = kVienna;
  EXPECT_EQ(summarise(detectOccasions(library, berlinHome())), (std::vector<Summary>{{OccasionKind::dayOut, 10}}));
  // Without a known home country the rule does not apply.
  HomeLocation unnamed = berlinHome();
  unnamed.place.reset();
  EXPECT_TRUE(detectOccasions(library, unnamed).empty());
}

// A day counts towards a trip with three items; a second day with a single one leaves a day out.
// The bursts start 24 hours apart, so they join in both libraries.
TEST_F(OccasionDetectionTest, TwoFullDaysMakeATripAndOneDayADayOut) {
  const double away = north(300);
  const Moment nextMorning = at(2024, 5, 11, 9, 0);
  auto threeAndThree = burst("a", morning_, 3, away, kLon);
  append(threeAndThree, burst("b", nextMorning, 3, away, kLon));
  auto fiveAndOne = burst("a", morning_, 5, away, kLon);
  append(fiveAndOne, burst("b", nextMorning, 1, away, kLon));
  // Runs once without a home and once with one, since the result must not depend on it here.
  for (const auto& home : {std::optional<HomeLocation>(), std::optional(berlinHome())}) {
    EXPECT_EQ(summarise(detectOccasions(threeAndThree, home)), (std::vector<Summary>{{OccasionKind::trip, 6}}));
    EXPECT_EQ(summarise(detectOccasions(fiveAndOne, home)), (std::vector<Summary>{{OccasionKind::dayOut, 6}}));
  }
}

TEST_F(OccasionDetectionTest, EventsNeedNoPositionAndAreKeptWithoutOne) {
  const auto five = burst("a", morning_, 5);
  EXPECT_TRUE(detectOccasions(five, std::nullopt).empty());
  const auto six = burst("a", morning_, 6);
  const auto occasions = detectOccasions(six, berlinHome());
  ASSERT_EQ(occasions.size(), 1u);
  EXPECT_EQ(occasions[0].kind, OccasionKind::event);
  // Listing leaves out occasions without a located item; detection keeps them.
  EXPECT_EQ(occasions[0].locatedCount, 0);
  // Six away from home within an hour are a day out.
  EXPECT_EQ(summarise(detectOccasions(burst("a", morning_, 6, north(100), kLon), berlinHome())),
            (std::vector<Summary>{{OccasionKind::dayOut, 6}}));
}

TEST_F(OccasionDetectionTest, CapturesBefore1980AreLeftOutAndEqualTimesGoByIdCodeUnits) {
  // Runs from 23:54 to 23:59, so the item added below at midnight follows a minute later and only
  // the year keeps them apart.
  auto library = burst("old", at(1979, 12, 31, 23, 54), 6);
  EXPECT_TRUE(detectOccasions(library, std::nullopt).empty());
  library.push_back(item("new", at(1980, 1, 1, 0, 0)));
  EXPECT_TRUE(detectOccasions(library, std::nullopt).empty()) << "five old and one new are not six";

  // U+FF5E sorts after a surrogate pair in UTF-16, before it in UTF-8.
  std::vector<OccasionInput> same;
  // All times are equal, so the id alone decides. U+1F600 begins with the surrogate D83D, which is
  // below FF5E, whereas its first UTF-8 byte F0 is above EF; a plain byte comparison of the
  // strings would swap the last two.
  for (const char* id : {"b", "x\uFF5E", "a", "x\U0001F600", "c", "B"}) same.push_back(item(id, morning_));
  const auto occasions = detectOccasions(same, std::nullopt);
  ASSERT_EQ(occasions.size(), 1u);
  EXPECT_EQ(occasions[0].itemIds, (std::vector<std::string>{"B", "a", "b", "c", "x\U0001F600", "x\uFF5E"}));
  EXPECT_EQ(occasions[0].id, occasionIdFor(morning_));
  EXPECT_EQ(occasions[0].start, morning_);
  EXPECT_EQ(occasions[0].end, morning_);
}

TEST_F(OccasionDetectionTest, PlacesAreRankedAndNameTheOccasion) {
  const MediaPlaceName linz{"Linz", "Upper Austria", "AT", "Austria"};
  std::vector<OccasionInput> library;
  // Linz gets items 0 to 2 and Vienna 3 to 6. Linz comes first in time but second in the result,
  // so the ranking goes by count.
  for (int i = 0; i < 7; ++i) {
    library.push_back(item("i" + std::to_string(i), morning_ + minutes(i), north(300), kLon, i < 3 ? linz : kVienna));
  }
  // Has no region, which must leave no blank entry among the regions, while its country code is
  // still listed.
  library.push_back(item("i7", morning_ + minutes(7), north(300), kLon, MediaPlaceName{"Bled", "", "SI", ""}));
  const auto occasions = detectOccasions(library, berlinHome());
  ASSERT_EQ(occasions.size(), 1u);
  const MediaOccasion& o = occasions[0];
  EXPECT_EQ(o.towns, (std::vector<std::string>{"Vienna", "Linz", "Bled"}));
  EXPECT_EQ(o.regions, (std::vector<std::string>{"Wien", "Upper Austria"}));
  EXPECT_EQ(o.countries, (std::vector<std::string>{"AT", "SI"}));
  EXPECT_EQ(o.locatedCount, 8);
  EXPECT_EQ(o.townCounts, (std::map<std::string, std::int64_t>{{"Bled", 1}, {"Linz", 3}, {"Vienna", 4}}));

  struct Case {
    const char* name;
    std::vector<std::string> towns;
    std::map<std::string, std::int64_t> counts;
    std::vector<std::string> regions;
    std::vector<std::string> countries;
    OccasionNameParts expected;
  };
  // A single town wins even without counts. Among several, 6 of 10 is enough for a town to give
  // the name and 5 of 10 is not. Next comes a sole region, then a sole country, given by its code;
  // if each level has several candidates, all parts stay empty.
  const std::vector<Case> cases = {
      {"town of 0.6", {"A", "B"}, {{"A", 6}, {"B", 4}}, {"R"}, {}, {"A", {}, {}}},
      {"town of 0.5", {"A", "B"}, {{"A", 5}, {"B", 5}}, {"R"}, {}, {{}, "R", {}}},
      {"one uncounted town", {"A"}, {}, {"R", "S"}, {}, {"A", {}, {}}},
      {"one country", {"A", "B"}, {{"A", 1}, {"B", 1}}, {"R", "S"}, {"AT"}, {{}, {}, "AT"}},
      {"nothing", {}, {}, {"R", "S"}, {"AT", "SI"}, {}},
  };
  for (const auto& c : cases) {
    MediaOccasion named;
    named.towns = c.towns;
    named.townCounts = c.counts;
    named.regions = c.regions;
    named.countries = c.countries;
    EXPECT_EQ(occasionNameParts(named), c.expected) << c.name;
  }
}

TEST_F(OccasionDetectionTest, NewestOccasionComesFirst) {
  // The later burst is put in first, so the library is not in time order and detection has to sort
  // it.
  auto library = burst("late", at(2024, 6, 1, 9, 0), 6);
  append(library, burst("early", morning_, 6));
  const auto occasions = detectOccasions(library, std::nullopt);
  ASSERT_EQ(occasions.size(), 2u);
  // Occasions run newest first, but the items inside one run oldest first.
  EXPECT_EQ(occasions[0].itemIds.front(), "late0");
  EXPECT_EQ(occasions[1].itemIds.front(), "early0");
}

}  // namespace
}  // namespace lumarex
