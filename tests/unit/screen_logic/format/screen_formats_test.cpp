/*
 * Checks the texts of the information and editing screens: sizes, durations, aspect ratios and
 * dates. Several values have two forms, so the tables put both beside one input to show where they
 * part. The last test changes ICU's process-wide default locale and puts it back at its end.
 */
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "media/image/media_pixel_size.hpp"
#include "screen_logic/format/aspect_ratio_format.hpp"
#include "screen_logic/format/byte_size_format.hpp"
#include "screen_logic/format/duration_format.hpp"
#include "screen_logic/format/media_date_format.hpp"

namespace lumarex {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

TEST(FormatBytes, KeepsTheDecimalBelowTen) {
  // One decimal is kept below ten even when it is zero, so 1'024 reads 1.0 KB and 10'240 reads 10
  // KB.
  const std::pair<std::int64_t, const char*> cases[] = {
      {-1, "0 B"},
      {0, "0 B"},
      {512, "512 B"},
      {1'023, "1023 B"},
      {1'024, "1.0 KB"},
      {1'536, "1.5 KB"},
      {10'240, "10 KB"},
      {1'048'576, "1.0 MB"},
      {12 * 1'048'576LL, "12 MB"},
      {3'435'973'837, "3.2 GB"},
      {1'099'511'627'776, "1.0 TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(formatBytes(bytes), text) << bytes;
  // The listings' form drops the whole decimal of the same value.
  EXPECT_EQ(formatByteSize(1'024), "1 KB");
}

TEST(FormatDuration, PlaybackAndInfoForms) {
  // Playback leaves the first part unpadded, info pads it to two digits. Both drop fractions of a
  // second, leave out the hours below one hour, and show a negative duration as zero.
  struct Case {
    microseconds duration;
    const char* playback;
    const char* info;
  };
  const Case cases[] = {
      {minutes(59) + seconds(59), "59:59", "59:59"},
      {hours(1) + minutes(2) + seconds(3), "1:02:03", "01:02:03"},
      {seconds(5), "0:05", "00:05"},
      {minutes(4) + seconds(5) + milliseconds(999), "4:05", "04:05"},
      {microseconds(0), "0:00", "00:00"},
      {microseconds(-3), "0:00", "00:00"},
      {hours(1), "1:00:00", "01:00:00"},
      {hours(100), "100:00:00", "100:00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatPlaybackDuration(c.duration), c.playback) << c.duration.count();
    EXPECT_EQ(formatInfoDuration(c.duration), c.info) << c.duration.count();
  }
}

TEST(FormatAspectRatio, CropAndInfoForms) {
  // 1920 and 1081 share no divisor, so the crop form falls back to a decimal. A zero side gives a
  // dash in both forms.
  struct Case {
    std::int64_t width, height;
    const char* crop;
    const char* info;
  };
  const Case cases[] = {
      {1920, 1081, "1.78", "1920:1081 (1.776)"}, {1920, 1080, "16:9", "16:9 (1.778)"}, {1, 1, "1:1", "1:1 (1.000)"},
      {4000, 3000, "4:3", "4:3 (1.333)"},        {0, 1080, "\u2014", "\u2014"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describeAspectRatio(c.width, c.height), c.crop) << c.width << "x" << c.height;
    EXPECT_EQ(formatAspectRatio(c.width, c.height), c.info) << c.width << "x" << c.height;
  }
  EXPECT_EQ(formatRatioValue(4.0 / 3.0), "1.333");
  EXPECT_EQ(greatestCommonDivisor(-12, 18), 6);
  EXPECT_EQ(heightForWidth({1920, 1080}, 1000), 563);
  // 562.5 was rounded up to 563, and 563 * 16 / 9 is 1000.9, so going back does not return to
  // 1000.
  EXPECT_EQ(widthForHeight({1920, 1080}, 563), 1001);
}

TEST(FormatMediaDate, FollowsTheAppsLocaleNotTheProcesss) {
  // ICU functions do nothing when handed a status that already holds an error, so it must start
  // clean.
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale before = icu::Locale::getDefault();
  // A formatter that used the default would now print French.
  icu::Locale::setDefault(icu::Locale("fr"), status);
  const localtime::CivilTime date{.year = 2025, .month = 12, .day = 13, .hour = 14, .minute = 5};
  EXPECT_EQ(formatMediaDate(mediaDateContextFor(AppLocale::parse("de"), 2025), date), "Sa., 13. Dez.");
  EXPECT_EQ(formatMediaDateTime(mediaDateContextFor(AppLocale::parse("en_US"), 2026, true), date),
            "Sat, Dec 13, 2025, 14:05");
  EXPECT_EQ(formatMediaDate({.locale = "", .currentYear = 2025}, date), "Sat, Dec 13");
  // Checks above are EXPECT, not ASSERT, so a failed one still reaches this restore.
  icu::Locale::setDefault(before, status);
}

}  // namespace
}  // namespace lumarex
