#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/local_time.hpp"
#include "media/thumbnails/thumbnail_cache_profile.hpp"
#include "models/intelligence/home_location.hpp"
#include "models/intelligence/on_this_day_settings.hpp"
#include "models/sync/sync_tuning.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;

TEST(ThumbnailCacheProfile, LevelsAreClampedToTheFiveProfiles) {
  const std::vector<std::pair<int, std::string>> cases{
      {-7, "l0-s128-q55"}, {0, "l0-s128-q55"}, {1, "l1-s200-q68"}, {2, "l2-s320-q78"},
      {3, "l3-s480-q85"},  {4, "l4-s640-q90"}, {5, "l4-s640-q90"}, {99, "l4-s640-q90"},
  };
  for (const auto& [level, key] : cases) EXPECT_EQ(thumbnailCacheProfileForLevel(level).cacheKey(), key) << level;
  EXPECT_EQ(thumbnailCacheProfileForLevel(3).longestSide, 480);
  EXPECT_EQ(thumbnailCacheProfileForLevel(3).jpegQuality, 85);
}

TEST(SyncTuning, LevelsAreClampedToOneToFive) {
  const std::pair<int, int> cases[] = {{-4, 1}, {0, 1}, {1, 1}, {3, 3}, {5, 5}, {9, 5}};
  for (const auto& [asked, level] : cases) EXPECT_EQ(SyncTuning::forLevel(asked).level, level) << asked;
}

// A higher level never syncs less eagerly than the one below it; an absent
// limit is no limit.
TEST(SyncTuning, EachLevelAllowsAtLeastAsMuchAsTheOneBelow) {
  const auto atLeast = [](const auto& higher, const auto& lower) {
    return !higher.has_value() || (lower.has_value() && *higher >= *lower);
  };
  for (int level = 2; level <= 5; ++level) {
    const auto& lower = SyncTuning::forLevel(level - 1);
    const auto& higher = SyncTuning::forLevel(level);
    EXPECT_LE(higher.pollFloor, lower.pollFloor) << level;
    EXPECT_LE(higher.pauseBetweenItems, lower.pauseBetweenItems) << level;
    EXPECT_LE(higher.continuationDelay, lower.continuationDelay) << level;
    EXPECT_TRUE(atLeast(higher.itemsPerRun, lower.itemsPerRun)) << level;
    EXPECT_TRUE(atLeast(higher.bytesPerRun, lower.bytesPerRun)) << level;
    EXPECT_TRUE(atLeast(higher.transferRate, lower.transferRate)) << level;
    EXPECT_LE(higher.fullScanInterval, lower.fullScanInterval) << level;
  }
}

TEST(OnThisDaySettings, NamesAndCountsReadBack) {
  for (auto f : kOnThisDayFrequencies) EXPECT_EQ(onThisDayFrequencyFromName(onThisDayFrequencyName(f)), f);
  EXPECT_EQ(onThisDayFrequencyName(OnThisDayFrequency::monthly), "monthly");
  for (const char* other : {"Daily", "", " daily", "fortnightly"})
    EXPECT_EQ(onThisDayFrequencyFromName(other), OnThisDayFrequency::weekly) << other;
  EXPECT_EQ(onThisDayFrequencyFromName(std::nullopt), OnThisDayFrequency::weekly);
  EXPECT_EQ(onThisDaySlideshowSizeFromCount(10), OnThisDaySlideshowSize::ten);
  EXPECT_EQ(onThisDaySlideshowSizeFromCount(50), OnThisDaySlideshowSize::fifty);
  for (std::int64_t other : {0, 30, -10, 20})
    EXPECT_EQ(onThisDaySlideshowSizeFromCount(other), OnThisDaySlideshowSize::twenty) << other;
  EXPECT_EQ(onThisDaySlideshowSizeFromCount(std::nullopt), OnThisDaySlideshowSize::twenty);
}

class LocalZone : public ::testing::Test {
 protected:
  void SetUp() override { setZone("Europe/Berlin"); }
  void TearDown() override {
    ::unsetenv("TZ");
    ::tzset();
  }
  static void setZone(const char* zone) {
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  static localtime::Moment at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0) {
    return localtime::fromLocal({y, mo, d, h, mi, s, us});
  }
};

using OnThisDayDue = LocalZone;

TEST_F(OnThisDayDue, FollowsTheFrequency) {
  struct Case {
    OnThisDayFrequency frequency;
    std::optional<localtime::Moment> last;
    localtime::Moment now;
    bool due;
  };
  const auto now = at(2025, 3, 1, 0, 0, 1);
  const std::vector<Case> cases{
      {OnThisDayFrequency::never, std::nullopt, now, false},
      {OnThisDayFrequency::daily, std::nullopt, now, true},
      {OnThisDayFrequency::weekly, std::nullopt, now, true},
      {OnThisDayFrequency::daily, at(2025, 2, 28, 23, 59, 59), now, true},
      {OnThisDayFrequency::daily, at(2025, 3, 1, 0, 0, 0), now, false},
      {OnThisDayFrequency::weekly, now - (6 * 24h + 23h), now, false},
      {OnThisDayFrequency::weekly, now - 7 * 24h, now, true},
      {OnThisDayFrequency::monthly, at(2025, 2, 28, 12), now, true},
      {OnThisDayFrequency::monthly, at(2025, 3, 1, 0), at(2025, 3, 31, 23), false},
      {OnThisDayFrequency::monthly, at(2024, 3, 15), at(2025, 3, 15), true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(onThisDayDue(c.frequency, c.last, c.now), c.due) << "case " << i;
  }
}

using LocalTime = LocalZone;

TEST_F(LocalTime, FormatsWithMillisecondsAndMicrosecondsOnlyWhenPresent) {
  EXPECT_EQ(localtime::formatLocal(at(2024, 5, 6, 7, 8, 9)), "2024-05-06T07:08:09.000");
  EXPECT_EQ(localtime::formatLocal(at(2024, 5, 6, 7, 8, 9, 123000)), "2024-05-06T07:08:09.123");
  EXPECT_EQ(localtime::formatLocal(at(2024, 5, 6, 7, 8, 9, 123456)), "2024-05-06T07:08:09.123456");
  EXPECT_EQ(localtime::formatLocal(at(2024, 12, 31, 23, 59, 59, 1)), "2024-12-31T23:59:59.000001");
  // Summer and winter time of the same zone.
  EXPECT_EQ(at(2024, 7, 1, 12).time_since_epoch(), std::chrono::seconds(1719828000));
  EXPECT_EQ(at(2024, 1, 1, 12).time_since_epoch(), std::chrono::seconds(1704106800));
}

TEST_F(LocalTime, ParsesWhatItWritesAndCommonIsoForms) {
  for (auto m : {at(2024, 5, 6, 7, 8, 9), at(2024, 5, 6, 7, 8, 9, 5000), at(1999, 12, 31, 23, 59, 59, 999999)}) {
    EXPECT_EQ(localtime::parse(localtime::formatLocal(m)), m);
  }
  const std::vector<std::pair<std::string, localtime::Moment>> cases{
      {"2024-05-06", at(2024, 5, 6)},
      {"20240506", at(2024, 5, 6)},
      {"2024-05-06T07:08", at(2024, 5, 6, 7, 8)},
      {"2024-05-06 07:08:09", at(2024, 5, 6, 7, 8, 9)},
      {"2024-05-06T07:08:09.1234567", at(2024, 5, 6, 7, 8, 9, 123457)},
      {"2024-05-06T07:08:09Z", localtime::Moment(std::chrono::seconds(1714979289))},
      {"2024-05-06T09:08:09+02:00", localtime::Moment(std::chrono::seconds(1714979289))},
      {"2024-05-06T05:38:09-0130", localtime::Moment(std::chrono::seconds(1714979289))},
  };
  for (const auto& [text, moment] : cases) EXPECT_EQ(localtime::parse(text), moment) << text;
}

TEST_F(LocalTime, RejectsWhatIsNoDate) {
  for (const char* text :
       {"", "yesterday", "2024-13-01", "2024-02-30T00:00:00", "2024-05-06T25:00", "2024-05-06T07:60",
        "2024-05-06T07:08:09.", "2024-05-06T07:08:09 extra", "2024/05/06", "2024-0506", "24-05-06"}) {
    EXPECT_EQ(localtime::parse(text), std::nullopt) << text;
  }
}

TEST(HomeLocation, JsonRoundTripAndLenientReading) {
  HomeLocation home{48.5, -9.0, 7, MediaPlaceName{"Town", "", "DE", ""}};
  EXPECT_EQ(home.toJson().dump(), R"({"lat":48.5,"lon":-9.0,"days":7,"place":{"t":"Town","c":"DE"}})");
  EXPECT_EQ(HomeLocation::fromJson(nlohmann::json::parse(home.toJson().dump())), home);

  using J = nlohmann::json;
  EXPECT_EQ(HomeLocation::fromJson(J::parse(R"({"lat":1,"lon":2})")), (HomeLocation{1, 2, 0, std::nullopt}));
  EXPECT_EQ(HomeLocation::fromJson(J::parse(R"({"lat":1,"lon":2,"days":-2.7,"place":{"t":""}})")),
            (HomeLocation{1, 2, -2, std::nullopt}));
  EXPECT_EQ(HomeLocation::fromJson(J::parse(R"({"lat":1,"lon":2,"days":"3","place":{"t":"X","r":5}})")),
            (HomeLocation{1, 2, 0, MediaPlaceName{"X", "", "", ""}}));
  for (const char* bad : {R"({"lat":"1","lon":2})", R"({"lat":1})", R"([1,2])", R"(null)"})
    EXPECT_EQ(HomeLocation::fromJson(J::parse(bad)), std::nullopt) << bad;
  // Places that differ only in the country name are the same place.
  EXPECT_EQ((MediaPlaceName{"A", "B", "C", "x"}), (MediaPlaceName{"A", "B", "C", "y"}));
  EXPECT_EQ((MediaPlaceName{"A", "", "C", "Country"}).label(), "A, Country");
}

}  // namespace
}  // namespace lumarex
