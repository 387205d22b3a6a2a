/*
 * Compares capture times as text: civil renders an optional Moment in the current local zone, or
 * gives "none", so each expectation is a plain string. Image and video files come from fixtures,
 * while the header tests build a small movie in memory and pass it through headerDate, where a
 * recording time in the movie is tried before the header's creation time. Where the zone matters,
 * a ZoneScope must stay alive over both the read and the call to civil, since both depend on it.
 */
#include "media/metadata/capture_time.hpp"

#include <gtest/gtest.h>

#include "media_test_support.hpp"

namespace lumarex::metadata {
namespace {

using namespace lumarex::testing_media;

std::string civil(const std::optional<Moment>& m) {
  if (!m) return "none";
  const auto c = localtime::toLocal(*m);
  // The usual text is 19 characters and a terminator, so 32 bytes leave room; snprintf would cut
  // anything longer.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                c.second);
  return buffer;
}

TEST(ReadImageTakenAt, FirstParsableDateTag) {
  ZoneScope zone("Europe/Berlin");
  EXPECT_EQ(civil(readImageTakenAt(fixture("dated_II.jpg"))), "2023-01-05 10:15:00");
  EXPECT_EQ(civil(readImageTakenAt(fixture("exif.heic"))), "2023-01-05 10:15:00");
  EXPECT_EQ(civil(readImageTakenAt(fixture("exif.png"))), "2021-03-04 05:06:07");
  EXPECT_EQ(civil(readImageTakenAt(fixture("zero_original.jpg"))), "2022-06-07 08:09:10");
  EXPECT_EQ(civil(readImageTakenAt(fixture("no_app1.jpg"))), "none");
  EXPECT_EQ(civil(readImageTakenAt(fixture("missing.jpg"))), "none");
}

TEST(ReadImageTakenAt, FallsBackToDigitizedThenImageDateTime) {
  const ExifTags digitized{{"EXIF DateTimeOriginal", "garbage"}, {"EXIF DateTimeDigitized", "2020:01:01 01:01:01"}};
  EXPECT_EQ(civil(imageTakenAtFromTags(digitized)), "2020-01-01 01:01:01");
  // The spaces around the date must be ignored. No zone is set in this test: the text is read and
  // printed in the same local time, so the digits come back unchanged.
  EXPECT_EQ(civil(imageTakenAtFromTags({{"Image DateTime", " 2019:02:03 04:05:06 "}})), "2019-02-03 04:05:06");
  EXPECT_EQ(civil(imageTakenAtFromTags({})), "none");
}

TEST(ReadVideoTakenAt, RecordingTimeIsTheWallClockWhateverTheZone) {
  for (const char* name : {"UTC", "Europe/Berlin", "America/Los_Angeles", "Asia/Tokyo"}) {
    ZoneScope zone(name);
    // The same digits in four zones show that the recorded clock reading is kept as written, not
    // shifted like the header time in the next test.
    EXPECT_EQ(civil(readVideoTakenAt(fixture("recorded.mov"))), "2021-07-04 18:30:05") << name;
  }
}

TEST(ReadVideoTakenAt, MovieHeaderTimeInLocalTime) {
  {
    ZoneScope zone("UTC");
    EXPECT_EQ(civil(readVideoTakenAt(fixture("header_time.mp4"))), "2020-05-06 07:08:09");
  }
  ZoneScope zone("Europe/Berlin");
  // The stored instant is 07:08:09 UTC, and Berlin is two hours ahead in May, hence 09:08:09.
  EXPECT_EQ(civil(readVideoTakenAt(fixture("header_time.mp4"))), "2020-05-06 09:08:09");
  EXPECT_EQ(civil(readVideoTakenAt(fixture("no_time.mov"))), "none");  // creation time 0
}

TEST(ReadVideoTakenAt, OnlyIsoMediaExtensionsAreRead) {
  TempDir dir;
  // Both copies hold the same readable movie, so only the extension can explain the different
  // results. The upper-case M4V also shows that case is ignored.
  std::filesystem::copy_file(fixture("header_time.mp4"), dir.path() / "clip.MKV");
  std::filesystem::copy_file(fixture("header_time.mp4"), dir.path() / "clip.M4V");
  EXPECT_EQ(civil(readVideoTakenAt(dir.path() / "clip.MKV")), "none");
  EXPECT_NE(civil(readVideoTakenAt(dir.path() / "clip.M4V")), "none");
}

// A "moov" with an "mvhd" of the given version and creation time.
std::string movie(std::uint8_t version, std::uint64_t created, std::string udta = "") {
  // Creation and modification time are 64 bits wide in version 1 and 32 bits in version 0, where
  // the cast drops the high half of larger values.
  const std::string times = version == 1
                                ? be64(created) + be64(created)
                                : be32(static_cast<std::uint32_t>(created)) + be32(static_cast<std::uint32_t>(created));
  std::string moov = fullBox("mvhd", version, times + std::string(20, '\0'));
  // The user data goes in front of "mvhd", so the header search has to step over it.
  if (!udta.empty()) moov = box("udta", udta) + moov;
  return box("moov", moov);
}

std::optional<Moment> headerDate(const std::string& bytes, Moment now) {
  const MemoryByteSource source(bytes);
  // Both boxes are dereferenced without a check, so the bytes must hold a "moov" with an "mvhd",
  // as those from movie do.
  const auto moov = findBox(source, "moov", 0, source.length());
  if (const auto wall = readQuickTimeCaptureWallClock(source, *moov, now)) return wall;
  const auto mvhd = findBox(source, "mvhd", moov->start, moov->end);
  return readMovieHeaderDate(source, *mvhd, now);
}

TEST(MovieHeader, VersionsEpochAndWindow) {
  ZoneScope zone("UTC");
  const Moment now = local(2024, 6, 1);
  // Seconds from the start of 1904, where header times begin, to the start of 1970. Adding
  // 1,600,000,000 gives 3,682,844,800, which still fits version 0's 32 bits.
  constexpr std::uint64_t k1970 = 2'082'844'800;
  EXPECT_EQ(civil(headerDate(movie(0, k1970 + 1'600'000'000), now)), "2020-09-13 12:26:40");
  EXPECT_EQ(civil(headerDate(movie(1, k1970 + 1'600'000'000), now)), "2020-09-13 12:26:40");
  EXPECT_EQ(civil(headerDate(movie(0, k1970), now)), "none");
  EXPECT_EQ(civil(headerDate(movie(0, k1970 + 500'000'000), now)), "none");  // 1985
  EXPECT_EQ(civil(headerDate(movie(1, ~0ULL), now)), "none");
}

TEST(RecordingTime, NeedsAZoneAndARealDay) {
  ZoneScope zone("UTC");
  const Moment now = local(2024, 6, 1);
  constexpr std::uint64_t k1970 = 2'082'844'800;
  // The literal is split after \xA9 because "da" would otherwise be read as more hex digits. The
  // header says 2020, so a 2021 result can only come from the text.
  EXPECT_EQ(civil(headerDate(movie(0, k1970 + 1'600'000'000,
                                   "\xA9"
                                   "day2021-07-04T18:30:05Z"),
                             now)),
            "2021-07-04 18:30:05");
  // Without a zone designator the text is no recording time: the header wins.
  EXPECT_EQ(civil(headerDate(movie(0, k1970 + 1'600'000'000, "2021-07-04T18:30:05"), now)), "2020-09-13 12:26:40");
  // This text has a zone, but February has no 30th day, so the header's time is used again.
  EXPECT_EQ(civil(headerDate(movie(0, k1970 + 1'600'000'000, "2021-02-30T18:30:05.5-07:00"), now)),
            "2020-09-13 12:26:40");
}

}  // namespace
}  // namespace lumarex::metadata
