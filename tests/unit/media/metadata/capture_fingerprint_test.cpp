/*
 * Builds tiny JPEG, PNG, HEIF and movie files byte by byte and checks the capture fingerprint read
 * from them: image or video, wall-clock second, UTC second and pixel size. The builders nest: tiff
 * makes the block that jpeg puts into a segment, while movie and heif stack boxes. The later tests
 * give fingerprints, made by hand or read from files, to LibraryCaptureIndex, where a successful
 * claim uses up an entry. Time zones are fixed where the tests depend on one.
 */
#include "media/metadata/capture_fingerprint.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "core/async.hpp"
#include "media/metadata/library_capture_index.hpp"
#include "unit/media/metadata/media_test_support.hpp"

namespace lumarex::metadata {
namespace {

using namespace lumarex::testing_media;
using namespace std::chrono;

// Counts days since 1970 and adds the time of day, without looking at a time zone: 2 January 1970
// at 01:00 is 86,400 + 3,600 = 90,000. The tests also use it for wall-clock seconds, which are the
// local digits counted as if they were UTC.
std::int64_t utcSecond(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  const sys_days date = sys_days(std::chrono::year(y) / std::chrono::month(static_cast<unsigned>(mo)) /
                                 std::chrono::day(static_cast<unsigned>(d)));
  return date.time_since_epoch().count() * 86'400 + h * 3'600 + mi * 60 + s;
}

// A big-endian TIFF block: IFD0 points at an Exif IFD holding `exif`
// (tag, value): texts as ASCII, numbers as LONG.
struct Tag {
  // An empty text marks a number tag, and value is used only then; an empty ASCII entry therefore
  // cannot be expressed.
  std::uint16_t number;
  std::string text;
  std::uint32_t value = 0;
};
std::string tiff(const std::vector<Tag>& exif) {
  // 26: the 8-byte header, a 2-byte count, one 12-byte entry and the 4-byte link to a next IFD.
  const std::uint32_t exifAt = 8 + 2 + 12 + 4;
  std::string out = "MM" + be16(42) + be32(8);
  // The only IFD0 entry is 0x8769, the pointer to the Exif IFD, stored as one LONG; the closing
  // zero says that no further IFD follows.
  out += be16(1) + be16(0x8769) + be16(4) + be32(1) + be32(exifAt) + be32(0);
  // Long texts lie behind the Exif entries. With two tags that is 26 + 2 + 24 + 4 = 56, so a date
  // of 20 bytes starts at 56 and the next long text at 76.
  std::uint32_t dataAt = exifAt + 2 + 12 * static_cast<std::uint32_t>(exif.size()) + 4;
  std::string entries, data;
  for (const auto& tag : exif) {
    if (tag.text.empty()) {
      entries += be16(tag.number) + be16(4) + be32(1) + be32(tag.value);
      continue;
    }
    // The ASCII count in TIFF includes the terminating NUL.
    const std::string ascii = tag.text + '\0';
    entries += be16(tag.number) + be16(2) + be32(static_cast<std::uint32_t>(ascii.size()));
    // TIFF stores values of up to four bytes in the entry itself, padded here with zeros; longer
    // ones are reached through an offset from the start of the block.
    if (ascii.size() <= 4) {
      entries += ascii + std::string(4 - ascii.size(), '\0');
    } else {
      entries += be32(dataAt + static_cast<std::uint32_t>(data.size()));
      data += ascii;
    }
  }
  return out + be16(static_cast<std::uint16_t>(exif.size())) + entries + be32(0) + data;
}

// The length field counts its own two bytes but not the marker. It has 16 bits, so a payload above
// 65,533 bytes would wrap; larger padding has to be split into several segments.
std::string segment(std::uint8_t marker, std::string_view payload) {
  return u8(0xFF) + u8(marker) + be16(static_cast<std::uint16_t>(payload.size() + 2)) + std::string(payload);
}
// A baseline frame header with one component. JPEG stores the height before the width.
std::string startOfFrame(int width, int height) {
  return segment(0xC0, u8(8) + be16(static_cast<std::uint16_t>(height)) + be16(static_cast<std::uint16_t>(width)) +
                           u8(1) + u8(1) + u8(0x11) + u8(0));
}
// SOI, an Exif APP1, `middle` segments, then SOS and EOI.
std::string jpeg(const std::vector<Tag>& exif, const std::string& middle = "") {
  // The explicit length 6 keeps both NUL bytes, at which a string made from the bare literal would
  // stop.
  return u8(0xFF) + u8(0xD8) + segment(0xE1, std::string("Exif\0\0", 6) + tiff(exif)) + middle +
         segment(0xDA, std::string(10, '\0')) + u8(0xFF) + u8(0xD9);
}
std::string png(std::uint32_t width, std::uint32_t height) {
  // Signature and IHDR only. The checksum is zero and no picture data follows, so the size has to
  // come from the header alone.
  return "\x89PNG\r\n\x1a\n" + be32(13) + "IHDR" + be32(width) + be32(height) + std::string(5, '\0') + be32(0);
}

// An "mvhd" of the version and creation time and one "trak" per size.
std::string movie(std::uint8_t version, std::uint64_t created, const std::vector<std::pair<int, int>>& tracks = {}) {
  // Version 1 of the header has 64-bit times, version 0 only 32-bit ones; creation and
  // modification time get the same value.
  const std::string times = version == 1 ? be64(created) + be64(created)
                                         : be32(static_cast<std::uint32_t>(created)) + be32(created & 0xFFFFFFFF);
  std::string moov = fullBox("mvhd", version, times + std::string(80, '\0'));
  for (const auto& [width, height] : tracks) {
    std::string tkhd(72, '\0');  // payload offsets 4..75 of version 0
    // Track sizes are 16.16 fixed point, so the whole pixels go into the upper 16 bits.
    tkhd += be32(static_cast<std::uint32_t>(width) << 16) + be32(static_cast<std::uint32_t>(height) << 16);
    moov += box("trak", fullBox("tkhd", 0, tkhd));
  }
  return box("ftyp", "isom") + box("moov", moov);
}
// Seconds from 1904, where movie times start, to 1970: 24,107 days of 86,400 seconds.
constexpr std::uint64_t k1904 = 2'082'844'800;

std::string heif(const std::vector<std::pair<int, int>>& sizes) {
  std::string ipco;
  for (const auto& [w, h] : sizes)
    ipco += fullBox("ispe", 0, be32(static_cast<std::uint32_t>(w)) + be32(static_cast<std::uint32_t>(h)));
  // The extents sit in ipco inside iprp inside meta. meta and ispe are full boxes, which carry
  // version and flags ahead of their content.
  return box("ftyp", "heic") + fullBox("meta", 0, box("iprp", box("ipco", ipco)));
}

class CaptureFingerprintFiles : public ::testing::Test {
 protected:
  // The name matters as much as the bytes: its extension selects the reader, and a date in it can
  // stand in for a missing one.
  std::optional<CaptureFingerprint> read(const std::string& name, std::string_view bytes) {
    writeFile(dir_.path() / name, bytes);
    return readCaptureFingerprint(dir_.path() / name);
  }
  // Berlin is two hours ahead of UTC on the May dates used below, the same as the "+02:00" tag.
  ZoneScope zone_{"Europe/Berlin"};
  TempDir dir_;
};

TEST_F(CaptureFingerprintFiles, OffsetTagGivesTheUtcSecondOnlyInItsExactForm) {
  const std::int64_t wall = utcSecond(2024, 5, 1, 10);
  const auto exact = read("a.jpg", jpeg({{0x9003, "2024:05:01 10:00:00"}, {0x9011, "+02:00"}}));
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->wall, wall);
  EXPECT_EQ(exact->utc, wall - 7'200);
  EXPECT_FALSE(exact->video);
  const auto loose = read("b.jpg", jpeg({{0x9003, "2024:05:01 10:00:00"}, {0x9011, "+2:00"}}));
  ASSERT_TRUE(loose);
  EXPECT_EQ(loose->wall, wall);
  // "+2:00" lacks a digit and is refused. UTC stays empty instead of being worked out from the
  // zone in force, which would have given the same second as the exact tag.
  EXPECT_EQ(loose->utc, std::nullopt);
  // The plain offset tag stands in for the missing original one.
  const auto plain = read("c.jpg", jpeg({{0x9003, "2024-05-01T10:00:00.123"}, {0x9010, "-05:30"}}));
  ASSERT_TRUE(plain);
  // 10:00 at five and a half hours behind UTC is 15:30 UTC, so the offset is added. The fraction
  // of a second is dropped.
  EXPECT_EQ(plain->utc, wall + 5 * 3'600 + 30 * 60);
}

TEST_F(CaptureFingerprintFiles, DatesBefore1990FallBackToTheFileName) {
  const std::string old = jpeg({{0x9003, "1989:12:31 23:59:59"}});
  EXPECT_EQ(read("scan.jpg", old), std::nullopt);
  const auto named = read("IMG_20240501_101112.jpg", old);
  ASSERT_TRUE(named);
  // A date from the name gives only the wall clock, since a name says nothing about the offset.
  EXPECT_EQ(named->wall, utcSecond(2024, 5, 1, 10, 11, 12));
  EXPECT_EQ(named->utc, std::nullopt);
  // A day past the month's end runs into the next month.
  EXPECT_EQ(read("d.jpg", jpeg({{0x9003, "2023:02:31 08:00:00"}}))->wall, utcSecond(2023, 3, 3, 8));
}

TEST_F(CaptureFingerprintFiles, ImageSizesFromTagsElseFromTheHeader) {
  const std::vector<Tag> dated{{0x9003, "2024:05:01 10:00:00"}};
  auto tagged = dated;
  tagged.push_back({0xA002, "", 4000});
  tagged.push_back({0xA003, "", 3000});
  const auto fromTags = read("t.jpg", jpeg(tagged, startOfFrame(640, 480)));
  EXPECT_EQ(std::pair(fromTags->width, fromTags->height), std::pair(4000, 3000));
  const auto fromFrame = read("f.jpg", jpeg(dated, startOfFrame(640, 480)));
  EXPECT_EQ(std::pair(fromFrame->width, fromFrame->height), std::pair(640, 480));
  // A frame header behind the 64 KiB head is not found: the tags' sizes stay.
  const std::string padding = segment(0xFE, std::string(40'000, 'x')) + segment(0xFE, std::string(40'000, 'x'));
  // The two padding segments push the frame header past 80,000 bytes. With only a width tag the
  // height would have to come from there, so it stays 0.
  auto widthOnly = dated;
  widthOnly.push_back({0xA002, "", 4000});
  const auto beyond = read("far.jpg", jpeg(widthOnly, padding + startOfFrame(640, 480)));
  EXPECT_EQ(std::pair(beyond->width, beyond->height), std::pair(4000, 0));
  const auto fromIhdr = read("Screenshot_20240501-101112.png", png(1170, 2532));
  ASSERT_TRUE(fromIhdr);
  EXPECT_EQ(std::pair(fromIhdr->width, fromIhdr->height), std::pair(1170, 2532));
}

TEST_F(CaptureFingerprintFiles, HeifTakesTheLargestSpatialExtentOfTheFirst32) {
  const auto print = read("IMG_20240501_101112.HEIC", heif({{512, 384}, {0, 9}, {4032, 3024}, {320, 240}}));
  ASSERT_TRUE(print);
  EXPECT_EQ(std::pair(print->width, print->height), std::pair(4032, 3024));
  std::vector<std::pair<int, int>> many(32, {10, 10});
  // This 33rd extent would win by size; the result of 10 x 10 shows that it is not counted.
  many.emplace_back(9000, 9000);
  const auto capped = read("IMG_20240501_101113.heic", heif(many));
  EXPECT_EQ(std::pair(capped->width, capped->height), std::pair(10, 10));
}

TEST_F(CaptureFingerprintFiles, MovieHeadersGiveTheUtcSecondAndTheLargestTrack) {
  const std::int64_t utc = utcSecond(2021, 7, 4, 18, 30, 5);
  // The sum is about 3.7 billion, which still fits the unsigned 32-bit field of version 0.
  const auto print = read("clip.mp4", movie(0, k1904 + utc, {{0, 0}, {1280, 720}, {1920, 1080}, {1080, 1920}}));
  ASSERT_TRUE(print);
  EXPECT_TRUE(print->video);
  EXPECT_EQ(print->utc, utc);
  EXPECT_EQ(print->wall, std::nullopt);
  // 1920 x 1080 and 1080 x 1920 have the same area, and the earlier track is kept.
  EXPECT_EQ(std::pair(print->width, print->height), std::pair(1920, 1080));
  // Only the first 16 tracks count.
  std::vector<std::pair<int, int>> tracks(16, {2, 2});
  tracks.emplace_back(3840, 2160);
  const auto capped = read("many.mov", movie(1, k1904 + utc, tracks));
  EXPECT_EQ(std::pair(capped->width, capped->height), std::pair(2, 2));
}

TEST_F(CaptureFingerprintFiles, MoviesWithoutAHeaderTimeUseTheFileName) {
  // A creation time of 0 means that none was set, and this name has no date to replace it.
  EXPECT_EQ(read("clip.mov", movie(0, 0, {{1920, 1080}})), std::nullopt);
  const auto named = read("VID_20240501_101112.mov", movie(0, 0, {{1920, 1080}}));
  ASSERT_TRUE(named);
  EXPECT_EQ(named->wall, utcSecond(2024, 5, 1, 10, 11, 12));
  EXPECT_EQ(named->utc, std::nullopt);
  EXPECT_EQ(std::pair(named->width, named->height), std::pair(1920, 1080));
  // Other containers are not opened: sizes 0 and only the name's date.
  for (const char* name : {"VID_20240501_101112.avi", "VID_20240501_101112.MKV"}) {
    // The bytes hold a valid time and track size, so empty values here show that the extension
    // alone kept them from being read.
    const auto other = read(name, movie(0, k1904 + utcSecond(2021, 1, 1), {{1920, 1080}}));
    ASSERT_TRUE(other) << name;
    EXPECT_TRUE(other->video);
    EXPECT_EQ(other->utc, std::nullopt) << name;
    EXPECT_EQ(std::pair(other->width, other->height), std::pair(0, 0)) << name;
  }
}

TEST_F(CaptureFingerprintFiles, DamagedFilesGiveNothingAndNeverThrow) {
  // A creation time no date can hold: nothing, not even the name's date.
  EXPECT_EQ(read("VID_20240501_101112.mp4", movie(1, ~std::uint64_t{0})), std::nullopt);
  // A time far in the future is only implausible: the name's date stands.
  const auto future = read("VID_20240501_101113.mp4", movie(1, k1904 + utcSecond(2999, 1, 1)));
  ASSERT_TRUE(future);
  EXPECT_EQ(future->utc, std::nullopt);
  // An empty file still gets a fingerprint through the date in its name, only without a size.
  EXPECT_EQ(read("IMG_20240501_101112.jpg", "")->width, 0);
  // Thirty bytes end inside the movie header, before its creation time, and the name offers no
  // date.
  EXPECT_EQ(read("cut.mp4", movie(0, k1904 + 1'700'000'000).substr(0, 30)), std::nullopt);
  EXPECT_EQ(readCaptureFingerprint(dir_.path() / "missing.jpg"), std::nullopt);
}

TEST(CaptureFingerprint, DeviceAssetsAndTextForm) {
  ZoneScope zone("Asia/Tokyo");
  // The 999 ms are cut off, not rounded. 01:00 UTC is 10:00 in Tokyo, so a device asset fills both
  // clocks, even for a video.
  const std::int64_t ms = utcSecond(2024, 5, 1, 1) * 1000 + 999;
  const auto print = CaptureFingerprint::fromDeviceAsset({"a", DeviceMediaAcquisitionAssetType::video, ms, 1920, 1080});
  EXPECT_EQ(print.utc, ms / 1000);
  EXPECT_EQ(print.wall, utcSecond(2024, 5, 1, 10));
  EXPECT_EQ(print.toString(), "CaptureFingerprint(video: true, wall: " + std::to_string(*print.wall) +
                                  ", utc: " + std::to_string(*print.utc) + ", 1920x1080)");
  // A time of 0 counts as unknown and leaves both clocks empty, rather than meaning 1970.
  const auto unknown = CaptureFingerprint::fromDeviceAsset({"b", DeviceMediaAcquisitionAssetType::image, 0, 0, 0});
  EXPECT_EQ(unknown.toString(), "CaptureFingerprint(video: false, wall: null, utc: null, 0x0)");
}

CaptureFingerprint image(std::int64_t wall, int w, int h) {
  return {false, wall, std::nullopt, w, h};
}
CaptureFingerprint video(std::int64_t utc, int w, int h) {
  return {true, std::nullopt, utc, w, h};
}

// claimed holds one answer for each offered print, in order. The name becomes part of the test's
// name, so it has to be unique and made of letters and digits.
struct ClaimCase {
  const char* name;
  std::vector<CaptureFingerprint> library;
  std::vector<CaptureFingerprint> offered;
  std::vector<bool> claimed;
};

class CaptureIndexClaims : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(CaptureIndexClaims, ClaimsEachLibraryEntryOnce) {
  LibraryCaptureIndex index(GetParam().library);
  std::vector<bool> claimed;
  // All offers go to the same index: a successful claim uses up its entry, so the order of the
  // offers changes the answers.
  for (const auto& print : GetParam().offered) claimed.push_back(index.claim(print));
  EXPECT_EQ(claimed, GetParam().claimed);
}

// Turned sizes match, and videos may be one second apart while images may not. In
// UnknownSizeFallback, 4000 x 2000 does not fit the 4000 x 3000 entry and takes the 0 x 0 one
// instead; the second offer then finds nothing left.
INSTANTIATE_TEST_SUITE_P(
    Table, CaptureIndexClaims,
    ::testing::Values(ClaimCase{"TurnedSize", {image(100, 4000, 3000)}, {image(100, 3000, 4000)}, {true}},
                      ClaimCase{"OtherSize", {image(100, 4000, 3000)}, {image(100, 4000, 2000)}, {false}},
                      ClaimCase{"UnknownSizeFallback",
                                {image(100, 4000, 3000), image(100, 0, 0)},
                                {image(100, 4000, 2000), image(100, 4000, 2000)},
                                {true, false}},
                      ClaimCase{"VideoOneSecondOff", {video(100, 1920, 1080)}, {video(101, 1080, 1920)}, {true}},
                      ClaimCase{"ImageOneSecondOff", {image(100, 10, 10)}, {image(101, 10, 10)}, {false}},
                      ClaimCase{"KindsNeverMeet",
                                {video(100, 10, 10)},
                                {CaptureFingerprint{false, std::nullopt, 100, 10, 10}},
                                {false}},
                      ClaimCase{"TwoClaimsThenNone",
                                {image(100, 40, 30), image(100, 40, 30)},
                                {image(100, 30, 40), image(100, 30, 40), image(100, 30, 40)},
                                {true, true, false}},
                      // Filed under both clocks, an entry is claimed through either once.
                      ClaimCase{"BothClocksOneEntry",
                                {CaptureFingerprint{false, 100, 50, 10, 10}},
                                {CaptureFingerprint{false, std::nullopt, 50, 10, 10}, image(100, 10, 10)},
                                {true, false}},
                      ClaimCase{"NoTimeClaimsNothing", {image(100, 0, 0)}, {CaptureFingerprint{}}, {false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LibraryCaptureIndex, CountsOnlyDatedFingerprints) {
  const LibraryCaptureIndex index({image(1, 0, 0), CaptureFingerprint{}, CaptureFingerprint{false, 1, 2, 0, 0}});
  // The undated print is left out, and the one with two clocks counts once.
  EXPECT_EQ(index.length(), 2u);
}

TEST(BuildLibraryCaptureIndex, NoPathsGiveTheSharedEmptyIndex) {
  EXPECT_EQ(runUntilComplete(buildLibraryCaptureIndex({})), LibraryCaptureIndex::empty());
  // The empty index is shared, so claiming from it has to fail and leave it unchanged.
  EXPECT_FALSE(LibraryCaptureIndex::empty()->claim(image(1, 0, 0)));
}

TEST(BuildLibraryCaptureIndex, ReadsEveryChunkInPathOrder) {
  ZoneScope zone("UTC");
  TempDir dir;
  std::vector<std::string> paths;
  // More than two chunks, with undated files between.
  for (int i = 0; i < 600; ++i) {
    // Every third file is undated, which leaves 400 of the 600.
    const bool dated = i % 3 != 0;
    char name[64];
    std::snprintf(name, sizeof name, dated ? "IMG_20240501_10%02d%02d.jpg" : "undated_%d.jpg", i / 60, i % 60);
    if (!dated) std::snprintf(name, sizeof name, "undated_%d.jpg", i);
    // The width rises with the index, so it tells later which file a fingerprint came from. These
    // are PNG bytes under a .jpg name; the size follows the content.
    writeFile(dir.path() / name, png(i + 1, 1));
    paths.push_back(dir.path() / name);
  }
  const auto prints = runUntilComplete(readPlatformCaptureFingerprints(paths));
  ASSERT_EQ(prints.size(), 400u);
  // Strictly rising widths rule out both swapped chunks and duplicates.
  for (std::size_t i = 1; i < prints.size(); ++i) EXPECT_LT(prints[i - 1].width, prints[i].width);
  const auto index = runUntilComplete(buildLibraryCaptureIndex(paths));
  EXPECT_EQ(index->length(), 400u);
  // File 1 is named for 10:00:01 and is 2 x 1 pixels.
  EXPECT_TRUE(index->claim(image(utcSecond(2024, 5, 1, 10, 0, 1), 2, 1)));
}

}  // namespace
}  // namespace lumarex::metadata
