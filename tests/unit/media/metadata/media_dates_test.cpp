/*
 * Checks the parsing of capture dates from Exif texts and from file names. The tables pair a text
 * with the local date and time it should give, and each row runs in every zone of kZones through
 * expectDate. Separate tests cover the hour skipped by summer time, the limit on future dates and
 * the search for a name's date that has a time. A ZoneScope has to be in place before any
 * conversion, since local times are read in the zone then in force.
 */
#include "media/metadata/media_dates.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "media_test_support.hpp"

namespace lumarex::metadata {
namespace {

using namespace lumarex::testing_media;

// Local calendar fields and not an instant, so one expectation holds in both zones.
struct Expected {
  int y, mo, d, h, mi, s;
};

struct DateCase {
  std::string text;
  std::optional<Expected> expected;
};
void PrintTo(const DateCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

// Every case runs in two zones; Berlin skips 02:00-03:00 on 2023-03-26.
constexpr const char* kZones[] = {"UTC", "Europe/Berlin"};

// A fixed present for the tables, kept without a zone and converted inside each scope. A text 12
// hours ahead, 2024-06-02 00:00, is still accepted; 48 hours ahead, 2024-06-03 12:00, is refused.
const localtime::CivilTime kNow{2024, 6, 1, 12, 0, 0, 0};

void expectDate(const std::optional<Moment>& got, const std::optional<Expected>& want, const std::string& text,
                const char* zone) {
  // Stops before the dereference below when only one side has a value; two empty sides pass.
  ASSERT_EQ(got.has_value(), want.has_value()) << text << " in " << zone;
  if (!want) return;
  // Converts back in the current zone, so the caller's scope must still be active.
  const auto c = localtime::toLocal(*got);
  EXPECT_EQ((std::array{c.year, c.month, c.day, c.hour, c.minute, c.second}),
            (std::array{want->y, want->mo, want->d, want->h, want->mi, want->s}))
      << text << " in " << zone;
}

class ExifDateTimeCases : public ::testing::TestWithParam<DateCase> {};

TEST_P(ExifDateTimeCases, ParseInEachZone) {
  for (const char* zone : kZones) {
    ZoneScope scope(zone);
    expectDate(parseExifDateTime(GetParam().text, localtime::fromLocal(kNow)), GetParam().expected, GetParam().text,
               zone);
  }
}

// Missing seconds or a missing time count as zero. A fraction and a zone offset are dropped
// without shifting the time: 10:15:00.123+02:00 stays 10:15:00 in both zones. The year 1900 is the
// earliest accepted.
INSTANTIATE_TEST_SUITE_P(
    Texts, ExifDateTimeCases,
    ::testing::Values(DateCase{"2023:01:05 10:15:00", Expected{2023, 1, 5, 10, 15, 0}},
                      DateCase{" 2023-01-05T10:15 ", Expected{2023, 1, 5, 10, 15, 0}},
                      DateCase{"2023:01:05", Expected{2023, 1, 5, 0, 0, 0}},
                      DateCase{"0000:00:00 00:00:00", std::nullopt}, DateCase{"0000:00:00", std::nullopt},
                      DateCase{"2023:02:29 12:00:00", std::nullopt}, DateCase{"2023:04:31 12:00:00", std::nullopt},
                      DateCase{"2023:13:01 12:00:00", std::nullopt}, DateCase{"2023:01:05 24:00:00", std::nullopt},
                      DateCase{"1899:12:31 23:59:59", std::nullopt},
                      DateCase{"1900:01:01 00:00:00", Expected{1900, 1, 1, 0, 0, 0}},
                      DateCase{"2023:01:05 10:15:00.123+02:00", Expected{2023, 1, 5, 10, 15, 0}},
                      DateCase{"abc", std::nullopt}, DateCase{"", std::nullopt}, DateCase{"   ", std::nullopt},
                      DateCase{"2024:06:03 12:00:00", std::nullopt},
                      DateCase{"2024:06:02 00:00:00", Expected{2024, 6, 2, 0, 0, 0}}));

TEST(ExifDateTime, RefusesALocalTimeSkippedBySummerTime) {
  {
    // The inner block ends the Berlin scope before the UTC one begins; in UTC the same text is an
    // ordinary time.
    ZoneScope scope("Europe/Berlin");
    EXPECT_EQ(parseExifDateTime("2023:03:26 02:30:00"), std::nullopt);
  }
  ZoneScope scope("UTC");
  EXPECT_TRUE(parseExifDateTime("2023:03:26 02:30:00"));
  EXPECT_EQ(parseExifDateTime(std::nullopt), std::nullopt);
}

TEST(ExifDateTime, TwelveHoursAheadIsAcceptedTwoDaysAheadIsNot) {
  const Moment now = currentMoment();
  auto text = [](Moment m) {
    const auto c = localtime::toLocal(m);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d:%02d:%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                  c.second);
    return std::string(buffer);
  };
  // No present is passed here, so these calls are measured against the real clock.
  EXPECT_TRUE(parseExifDateTime(text(now + std::chrono::hours(12))));
  EXPECT_FALSE(parseExifDateTime(text(now + std::chrono::hours(48))));
}

class FileNameDateCases : public ::testing::TestWithParam<DateCase> {};

TEST_P(FileNameDateCases, ParseInEachZone) {
  for (const char* zone : kZones) {
    ZoneScope scope(zone);
    expectDate(parseMediaDateFromFileName(GetParam().text, localtime::fromLocal(kNow)), GetParam().expected,
               GetParam().text, zone);
  }
}

// Digits after the seconds are ignored, as in 101500123. In "2023-01-05 at 10.15.00" the word
// between parts the time from the date, which leaves midnight. An impossible hour such as 25
// rejects the match instead of keeping its date, and a longer run of digits is no date. Of two
// dates the first wins, even without a time.
INSTANTIATE_TEST_SUITE_P(
    Names, FileNameDateCases,
    ::testing::Values(DateCase{"IMG_20230105_101500.jpg", Expected{2023, 1, 5, 10, 15, 0}},
                      DateCase{"PXL_20230105_101500123.jpg", Expected{2023, 1, 5, 10, 15, 0}},
                      DateCase{"20230105.jpg", Expected{2023, 1, 5, 0, 0, 0}},
                      DateCase{"2023-01-05 10.15.00.png", Expected{2023, 1, 5, 10, 15, 0}},
                      DateCase{"Screenshot 2023-01-05 at 10.15.00.png", Expected{2023, 1, 5, 0, 0, 0}},
                      DateCase{"19891231_120000.jpg", std::nullopt}, DateCase{"20230105_256000.jpg", std::nullopt},
                      DateCase{"IMG_202301051015001234.jpg", std::nullopt},
                      DateCase{"scan-2023-13-01.jpg", std::nullopt}, DateCase{"20230230.jpg", std::nullopt},
                      DateCase{"20240603_120000.jpg", std::nullopt}, DateCase{"holiday.jpg", std::nullopt},
                      DateCase{"x_20230105_y_20230106_101500.jpg", Expected{2023, 1, 5, 0, 0, 0}},
                      DateCase{"\xFF\xFE 20230105.jpg", Expected{2023, 1, 5, 0, 0, 0}}));

// Unlike the Exif parser, which refuses such a time, the file name parser moves 02:30 on by the
// missing hour to 03:30.
TEST(FileNameDate, ATimeSkippedBySummerTimeIsMovedOn) {
  ZoneScope scope("Europe/Berlin");
  const auto taken = parseMediaDateFromFileName("IMG_20230326_023000.jpg");
  ASSERT_TRUE(taken);
  const auto c = localtime::toLocal(*taken);
  EXPECT_EQ((std::array{c.day, c.hour, c.minute}), (std::array{26, 3, 30}));
}

TEST(FileNameDateTime, PassesOverMatchesWithoutATime) {
  ZoneScope scope("UTC");
  const Moment now = localtime::fromLocal(kNow);
  EXPECT_EQ(parseMediaDateTimeFromFileName("20230105.jpg", now), std::nullopt);
  // The first date has no time and is passed over, so the second one, of January 6, is returned.
  expectDate(parseMediaDateTimeFromFileName("x_20230105_y_20230106_101500.jpg", now), Expected{2023, 1, 6, 10, 15, 0},
             "x_20230105_y_20230106_101500.jpg", "UTC");
  EXPECT_EQ(parseMediaDateTimeFromFileName("20240603_120000.jpg", now), std::nullopt);
}

}  // namespace
}  // namespace lumarex::metadata
