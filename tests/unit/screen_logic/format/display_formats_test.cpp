/*
 * Checks the texts that listings show for sizes and dates, and the clearing of the media caches.
 * The date functions get locale, current year and clock form from the caller, so the expected
 * texts do not depend on the day the test runs. One test repeats the date calls from several
 * threads, and the cache test runs its asynchronous calls to the end one by one.
 */
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "core/async.hpp"
#include "media/caches/media_preview_cache.hpp"
#include "media/caches/media_source_url.hpp"
#include "media/caches/remote_media_cache.hpp"
#include "screen_logic/format/byte_size_format.hpp"
#include "screen_logic/format/media_date_format.hpp"

namespace lumarex {
namespace {

TEST(FormatByteSize, Table) {
  // The unit is chosen before rounding: 1'048'575 is still below a megabyte, so it reads 1024 KB.
  // Below ten one decimal is kept unless it is zero: 10'188 / 1024 is 9.95 and gives 9.9, while
  // 10'239 rounds up to 10. TB is the last unit, hence 5120 TB.
  const std::pair<std::int64_t, const char*> cases[] = {
      {-5, "0 B"},
      {0, "0 B"},
      {1, "1 B"},
      {1'023, "1023 B"},
      {1'024, "1 KB"},
      {1'536, "1.5 KB"},
      {10'188, "9.9 KB"},
      {10'239, "10 KB"},
      {1'048'575, "1024 KB"},
      {123'456'789, "118 MB"},
      {1'649'267'441'664, "1.5 TB"},
      {5'629'499'534'213'120, "5120 TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(formatByteSize(bytes), text) << bytes;
}

struct DateCase {
  const char* locale;
  const char* sameYear;
  const char* otherYear24;
  const char* otherYearLocale;
};

TEST(FormatMediaDate, SixLanguagesAt1405) {
  const localtime::CivilTime date{.year = 2025, .month = 12, .day = 13, .hour = 14, .minute = 5};
  const DateCase cases[] = {
      {"en_US", "Sat, Dec 13", "Sat, Dec 13, 2025, 14:05", "Sat, Dec 13, 2025, 2:05 PM"},
      {"de", "Sa., 13. Dez.", "Sa., 13. Dez. 2025, 14:05", "Sa., 13. Dez. 2025, 14:05"},
      {"es", "sáb, 13 dic", "sáb, 13 dic 2025, 14:05", "sáb, 13 dic 2025, 14:05"},
      {"fr", "sam. 13 déc.", "sam. 13 déc. 2025, 14:05", "sam. 13 déc. 2025, 14:05"},
      {"it", "sab 13 dic", "sab 13 dic 2025, 14:05", "sab 13 dic 2025, 14:05"},
      {"ro", "sâm., 13 dec.", "sâm., 13 dec. 2025, 14:05", "sâm., 13 dec. 2025, 14:05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(formatMediaDate({.locale = c.locale, .currentYear = 2025}, date), c.sameYear);
    EXPECT_EQ(formatMediaDateTime({.locale = c.locale, .currentYear = 2026, .use24HourClock = true}, date),
              c.otherYear24);
    // False leaves the hour to the locale, so only English shows 2:05 PM here.
    EXPECT_EQ(formatMediaDateTime({.locale = c.locale, .currentYear = 2026, .use24HourClock = false}, date),
              c.otherYearLocale);
  }
}

// Each locale keeps its own patterns when the calls alternate between
// locales, repeat, and come from several threads at once.
TEST(FormatDateSkeleton, LocalesKeepTheirOwnPatternsAcrossCallsAndThreads) {
  const localtime::CivilTime date{.year = 2025, .month = 12, .day = 13, .hour = 14, .minute = 5};
  // In a skeleton, j stands for the hour form the locale prefers. An empty locale gives the
  // English text.
  const struct {
    const char* locale;
    const char* skeleton;
    const char* text;
  } cases[] = {
      {"en_US", "MMMEd", "Sat, Dec 13"},     {"de", "MMMEd", "Sa., 13. Dez."},
      {"en_US", "jmm", "2:05 PM"},           {"de", "jmm", "14:05"},
      {"fr", "yMMMEd", "sam. 13 déc. 2025"}, {"", "MMMEd", "Sat, Dec 13"},
  };
  // Returns a flag so that a worker makes no assertion itself. It reads cases and date by
  // reference, so the threads must finish before this test returns.
  auto allRight = [&] {
    bool right = true;
    for (int round = 0; round < 3; ++round)
      for (const auto& c : cases) right = right && formatDateSkeleton(c.locale, c.skeleton, date) == c.text;
    return right;
  };
  for (const auto& c : cases) EXPECT_EQ(formatDateSkeleton(c.locale, c.skeleton, date), c.text) << c.locale;
  std::vector<std::future<bool>> threads;
  // With the default policy the work could be put off until get() and run in turn on this thread.
  for (int i = 0; i < 4; ++i) threads.push_back(std::async(std::launch::async, allRight));
  for (auto& thread : threads) EXPECT_TRUE(thread.get());
  EXPECT_TRUE(allRight());
}

TEST(MediaCaches, ClearTwiceAndResolveUrls) {
  // Declared before both caches, so it is destroyed after them.
  UnsupportedWebMediaStore store;
  RemoteMediaCache remote(store);
  MediaPreviewCache previews(store);
  runUntilComplete(remote.clear());
  runUntilComplete(remote.clear());
  EXPECT_TRUE(remote.empty());
  runUntilComplete(previews.clear());
  runUntilComplete(previews.clear());
  // Clearing an empty cache still counts as a new generation.
  EXPECT_EQ(previews.generation(), 2u);
  EXPECT_EQ(runUntilComplete(resolvePlatformMediaSourceUrl("")), std::nullopt);
  EXPECT_EQ(runUntilComplete(resolvePlatformMediaSourceUrl("https://x/v.mp4")), "https://x/v.mp4");
}

}  // namespace
}  // namespace lumarex
