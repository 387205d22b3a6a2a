/*
 * Runs the HEIF and RAW decoders, first with library loading made to fail and then with the
 * platform's own libraries on fixture files. The first part injects a loader that opens nothing
 * and counts the attempts. The rest checks size, bands, orientation and a few pixels, which tell
 * an embedded preview from developed sensor data and an upright picture from a turned one.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "image_test_support.hpp"
#include "media/image/heif_decoder.hpp"
#include "media/image/image_decode_chain.hpp"
#include "media/image/raw_decoder.hpp"

namespace lumarex {
namespace {

using testing::encodedImage;
using testing::fixture;

// Global because the loader is a plain function with no object to count in; the test resets it
// before use.
std::atomic<int> hiddenOpens{0};

// The libraries hidden: every name fails to open, and is counted.
void* openNothing(const char*) {
  ++hiddenOpens;
  return nullptr;
}

TEST(NativeDecodersTest, HiddenLibrariesAreLookedForOnceAndDecodeNothing) {
  hiddenOpens = 0;
  const HeifDecoder heif(openNothing);
  const RawDecoder raw(openNothing);
  const NativeDecoders natives{&heif, &raw};
  const std::string heic = fixture("edit_sideways.heic");
  const std::string dng = fixture("portrait.dng");
  for (int round = 0; round < 3; ++round) {
    EXPECT_FALSE(heif.available());
    EXPECT_FALSE(raw.available());
    EXPECT_FALSE(heif.decode(heic).image);
    EXPECT_FALSE(raw.decode(dng).image);
    EXPECT_FALSE(decodeWithWorkerChain(dng, natives).image);
  }
  // This is the total of a single pass over the library names. If a failed open were not
  // remembered, the repeated calls in three rounds would push the count higher.
  EXPECT_EQ(hiddenOpens, 2 + static_cast<int>(kRawLibraryNames.size()));
}

TEST(NativeDecodersTest, DebianLibRawIsFoundAfterTheNewerNames) {
  EXPECT_STREQ(kRawLibraryNames[0], "libraw_r.so.23");
  EXPECT_STREQ(kRawLibraryNames[3], "libraw_r.so.20");
  EXPECT_TRUE(platformRawDecoderAvailable());
  EXPECT_TRUE(platformHeifDecoderAvailable());
}

TEST(HeifDecoderTest, ThePrimaryImageAsRgbaWithItsExifSetUpright) {
  const auto image = decodePlatformHeifSync(fixture("edit_sideways.heic"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 60);
  EXPECT_EQ(image->height(), 40);
  EXPECT_EQ(image->pixels.bands(), 4);
  ASSERT_TRUE(image->exif);
  // The pixels already come out upright, so the tag must say 1 or a later step would turn them
  // again.
  EXPECT_EQ(image->exif->orientation(), 1);
}

TEST(HeifDecoderTest, OtherInputGivesNone) {
  EXPECT_FALSE(decodePlatformHeifSync(encodedImage(16, 16)));
  // The major brand of a HEIF file ends at byte 12, so 11 bytes cut it short.
  EXPECT_FALSE(decodePlatformHeifSync(fixture("edit_sideways.heic").substr(0, 11)));
}

// The first 4 bytes are a big-endian count of bytes to skip before the TIFF block: 0 for none, 6
// to pass the Exif header. 256 points beyond the 26-byte block and gives none.
TEST(HeifDecoderTest, ExifBlocksAreFoundBehindTheirOffset) {
  const std::string tiff = testing::tiffBlock(false, {{0x0112, 3, 1, 6}});
  EXPECT_EQ(parseHeifExifBlock(std::string("\0\0\0\0", 4) + tiff)->orientation(), 6);
  EXPECT_EQ(parseHeifExifBlock(std::string("\0\0\0\x06", 4) + std::string("Exif\0\0", 6) + tiff)->orientation(), 6);
  EXPECT_EQ(parseHeifExifBlock(std::string("\0\0\0\0", 4)), std::nullopt);
  EXPECT_EQ(parseHeifExifBlock(std::string("\0\0\1\0", 4) + tiff), std::nullopt);
}

TEST(RawDecoderTest, TheEmbeddedPreviewComesFirst) {
  const auto image = decodePlatformRawSync(fixture("preview.dng"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 64);
  EXPECT_EQ(image->height(), 48);
  // The preview's pixels: the red strip on the left, not a developed mosaic.
  EXPECT_GT(image->pixels(2, 20)[0], 200);
  EXPECT_LT(image->pixels(2, 20)[2], 60);
}

TEST(RawDecoderTest, APortraitPreviewWithoutItsOwnOrientationComesOutUpright) {
  auto image = decodePlatformRawSync(fixture("portrait.dng"));
  ASSERT_TRUE(image);
  ASSERT_TRUE(image->exif);
  EXPECT_EQ(image->exif->orientation(), 6);
  // The decoder leaves this turn to the caller. A quarter turn clockwise brings the stored left
  // edge to the top, so red is high at row 2 and low at row 60.
  bakeOrientation(*image);
  EXPECT_EQ(image->width(), 48);
  EXPECT_EQ(image->height(), 64);
  EXPECT_GT(image->pixels(20, 2)[0], 200);
  EXPECT_LT(image->pixels(20, 60)[0], 60);
}

TEST(RawDecoderTest, WithoutAPreviewTheSensorDataIsDeveloped) {
  const auto image = decodePlatformRawSync(fixture("develop.dng"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 64);
  EXPECT_EQ(image->height(), 48);
  EXPECT_EQ(image->pixels.bands(), 3);
  // The brighter left half of the sensor stays brighter.
  EXPECT_GT(image->pixels(8, 24)[1], image->pixels(56, 24)[1]);
}

TEST(RawDecoderTest, ShortInputGivesNone) {
  EXPECT_FALSE(decodePlatformRawSync(fixture("preview.dng").substr(0, 31)));
}

}  // namespace
}  // namespace lumarex
