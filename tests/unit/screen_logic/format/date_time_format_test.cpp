// The date and time of account notices: the local weekday, month and day
// without the year, a space, and the hour and minute in the desktop's or
// the locale's form.
#include "screen_logic/format/date_time_format.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace lumarex {
namespace {

// The process's zone for one test; the zone before is put back after.
class InZone : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
  }
  void TearDown() override {
    if (old_.empty())
      ::unsetenv("TZ");
    else
      ::setenv("TZ", old_.c_str(), 1);
    ::tzset();
  }
  std::string old_;
};

struct Case {
  const char* locale;
  std::optional<bool> use24;
  const char* text;
};

TEST_F(InZone, ARemovalOn13DecemberAt1405) {
  // 13:05 UTC is 14:05 in Berlin in winter; another year than today's.
  const auto instant = localtime::parse("2025-12-13T13:05:00Z");
  ASSERT_TRUE(instant);
  const Case cases[] = {
      {"en_US", true, "Sat, Dec 13 14:05"},           {"en_US", false, "Sat, Dec 13 2:05 PM"},
      {"en_US", std::nullopt, "Sat, Dec 13 2:05 PM"}, {"de", true, "Sa., 13. Dez. 14:05"},
      {"de", false, "Sa., 13. Dez. 14:05"},           {"fr", true, "sam. 13 déc. 14:05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + (c.use24 ? (*c.use24 ? " 24h" : " 12h") : " default"));
    const MediaDateContext context{.locale = c.locale, .currentYear = 2030, .use24HourClock = c.use24};
    EXPECT_EQ(formatDateTime(context, *instant), c.text);
  }
  EXPECT_EQ(formatShortDate({.locale = "de", .currentYear = 2030}, *instant), "Sa., 13. Dez.");
}

TEST_F(InZone, TheLocalDayIsShownNotTheUtcOne) {
  // 23:30 UTC on 13 December is already the 14th in Berlin.
  const auto instant = localtime::parse("2025-12-13T23:30:00Z");
  ASSERT_TRUE(instant);
  EXPECT_EQ(formatDateTime({.locale = "en_US", .use24HourClock = true}, *instant), "Sun, Dec 14 00:30");
}

}  // namespace
}  // namespace lumarex
