#include "core/local_time.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "support/time_zone.hpp"

namespace lumarex {
namespace {

using localtime::CivilTime;

std::int64_t epochSeconds(localtime::Moment moment) {
  return std::chrono::duration_cast<std::chrono::seconds>(moment.time_since_epoch()).count();
}

TEST(LocalWallTime, AnOrdinaryWallTimeIsItsOneInstant) {
  testing::ScopedTimeZone zone("Europe/Berlin");
  const auto exact = localtime::fromLocalExact(CivilTime{2024, 7, 10, 12});
  ASSERT_TRUE(exact);
  EXPECT_EQ(epochSeconds(*exact), 1720605600);  // 10:00 UTC
  EXPECT_EQ(localtime::fromLocalAtOrAfter(CivilTime{2024, 7, 10, 12}), *exact);
  EXPECT_EQ(localtime::utcOffsetSeconds(*exact), 7200);
}

TEST(LocalWallTime, AWallTimeShownTwiceIsTheEarlierInstant) {
  testing::ScopedTimeZone zone("Europe/Berlin");
  // 27 October 2024: 03:00 summer time became 02:00 winter time.
  const auto exact = localtime::fromLocalExact(CivilTime{2024, 10, 27, 2, 30});
  ASSERT_TRUE(exact);
  EXPECT_EQ(epochSeconds(*exact), 1729989000);  // 00:30 UTC, still summer time
  EXPECT_EQ(localtime::fromLocalAtOrAfter(CivilTime{2024, 10, 27, 2, 30}), *exact);
}

TEST(LocalWallTime, ASkippedWallTimeHasNoInstantAndStartsAtTheGapsEnd) {
  testing::ScopedTimeZone zone("Europe/Berlin");
  // 31 March 2024: 02:00 winter time became 03:00 summer time.
  EXPECT_FALSE(localtime::fromLocalExact(CivilTime{2024, 3, 31, 2, 30}));
  EXPECT_EQ(epochSeconds(localtime::fromLocalAtOrAfter(CivilTime{2024, 3, 31, 2, 30})), 1711846800);  // 01:00 UTC
}

TEST(LocalWallTime, RollsOverDaysAndMonths) {
  testing::ScopedTimeZone zone("UTC");
  const auto at = [](int y, int m, int d) { return localtime::toLocal(localtime::fromLocalAtOrAfter({y, m, d})); };
  EXPECT_EQ(at(2024, 3, 0).day, 29);     // the last day of February
  EXPECT_EQ(at(2024, 0, 1).year, 2023);  // December of the year before
  EXPECT_EQ(at(2024, -2, 1).month, 10);  // October of the year before
  EXPECT_EQ(at(2024, 13, 1).year, 2025);
}

}  // namespace
}  // namespace lumarex
