/*
 * Tests the platform's HEIF decoder on files that heifFile makes in memory, chiefly its use of
 * embedded thumbnails. The orientation table decodes the primary and the thumbnail of one file and
 * compares sizes and red corners. The size table checks when a thumbnail is large enough to be
 * used, and further tests cover unusable input and ten-bit samples.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "heif_test_files.hpp"
#include "media/image/heif_decoder.hpp"

namespace lumarex {
namespace {

using testing::heifFile;
using testing::HeifFileRecipe;
using testing::redCorner;

struct OrientationCase {
  int orientation;
  bool thumbnailOwnsTransforms;
};

void PrintTo(const OrientationCase& c, std::ostream* out) {
  *out << "orientation " << c.orientation << (c.thumbnailOwnsTransforms ? ", thumbnail turned itself" : "");
}

class HeifThumbnailOrientation : public ::testing::TestWithParam<OrientationCase> {};

// The thumbnail looks as the primary does, whether the file turns the
// thumbnail itself or leaves it stored as the primary is.
TEST_P(HeifThumbnailOrientation, MatchesThePrimaryAsShown) {
  const auto [orientation, own] = GetParam();
  // The recipe's defaults give a 96 x 64 primary and a 48 x 32 thumbnail, large enough for the 40
  // asked for below.
  const std::string bytes = heifFile({.orientation = orientation, .thumbnailOwnsTransforms = own});
  const auto primary = platformHeifDecoder().decode(bytes).image;
  ASSERT_TRUE(primary);
  const auto thumbnail = platformHeifDecoder().decodeThumbnail(bytes, 40);
  ASSERT_TRUE(thumbnail);
  // Exactly half in both directions: 32 x 48 against 64 x 96 once a quarter turn is applied. A
  // turn missed on one of the two would break this.
  EXPECT_EQ(thumbnail->width() * 2, primary->width());
  EXPECT_EQ(thumbnail->height() * 2, primary->height());
  EXPECT_EQ(redCorner(thumbnail->pixels), redCorner(primary->pixels));
  // The pixels already stand as shown, and no EXIF comes with them that could ask for another
  // turn.
  EXPECT_FALSE(thumbnail->exif);
}

// The cases with a self-turned thumbnail are a plain mirror (2), both mirrored quarter turns (5,
// 7) and a plain quarter turn (6).
INSTANTIATE_TEST_SUITE_P(, HeifThumbnailOrientation,
                         ::testing::Values(OrientationCase{1, false}, OrientationCase{2, false},
                                           OrientationCase{3, false}, OrientationCase{4, false},
                                           OrientationCase{5, false}, OrientationCase{6, false},
                                           OrientationCase{7, false}, OrientationCase{8, false},
                                           OrientationCase{2, true}, OrientationCase{5, true}, OrientationCase{6, true},
                                           OrientationCase{7, true}));

TEST(HeifThumbnail, TheStoredCornerMovesWithTheFilesTurn) {
  // The table above compares with libheif's own primary: here the primary
  // itself is seen turned, so the comparison has something to compare.
  const auto turned = platformHeifDecoder().decode(heifFile({.orientation = 6})).image;
  ASSERT_TRUE(turned);
  // A quarter turn to the right makes 96 x 64 into 64 x 96 and carries the top-left corner to the
  // top right.
  EXPECT_EQ(turned->width(), 64);
  EXPECT_EQ(redCorner(turned->pixels), "top right");
}

struct SizeCase {
  const char* name;
  HeifFileRecipe recipe;
  int longestSide;
  bool used;
};

void PrintTo(const SizeCase& c, std::ostream* out) {
  *out << c.name;
}

class HeifThumbnailSize : public ::testing::TestWithParam<SizeCase> {};

// The embedded longer side must be at least the one asked for: 48 serves 40 and 48, but not 64. A
// smaller one is refused, not enlarged.
TEST_P(HeifThumbnailSize, UsedOnlyWhenLargeEnough) {
  const SizeCase& c = GetParam();
  const auto thumbnail = platformHeifDecoder().decodeThumbnail(heifFile(c.recipe), c.longestSide);
  EXPECT_EQ(thumbnail.has_value(), c.used);
}

INSTANTIATE_TEST_SUITE_P(, HeifThumbnailSize,
                         ::testing::Values(SizeCase{"larger than asked", {.thumbnail = 48}, 40, true},
                                           SizeCase{"exactly as asked", {.thumbnail = 48}, 48, true},
                                           SizeCase{"smaller than asked", {.thumbnail = 48}, 64, false},
                                           // Asked for more than the primary holds: only a thumbnail as large as
                                           // the primary would do.
                                           SizeCase{"primary smaller than asked", {.thumbnail = 48}, 320, false},
                                           SizeCase{"none embedded", {.thumbnail = 0}, 40, false}));

TEST(HeifThumbnail, NoneForOtherInput) {
  // Intact, this file would yield its 48-pixel thumbnail for 40, so the refusals below come from
  // the cut, the foreign bytes and the zero size alone.
  const std::string bytes = heifFile({});
  EXPECT_FALSE(platformHeifDecoder().decodeThumbnail(bytes.substr(0, bytes.size() / 3), 40));
  EXPECT_FALSE(platformHeifDecoder().decodeThumbnail("not a picture at all", 40));
  EXPECT_FALSE(platformHeifDecoder().decodeThumbnail(bytes, 0));
}

// Ten bits per sample come out as eight, full red staying full red.
TEST(HeifDecoderDepth, TenBitPicturesDecodeToEightBits) {
  const std::string bytes = heifFile({.bitDepth = 10});
  const auto rgba = platformHeifDecoder().decode(bytes).image;
  const auto rgb = platformHeifDecoder().decode(bytes, HeifBands::rgbUnlessAlpha).image;
  const auto thumbnail = platformHeifDecoder().decodeThumbnail(bytes, 40);
  // Stops the test here if one is empty, since the lines below dereference all three.
  ASSERT_TRUE(rgba && rgb && thumbnail);
  EXPECT_EQ(rgba->pixels.bands(), 4);
  EXPECT_EQ(rgb->pixels.bands(), 3);
  // Without alpha the thumbnail comes as three bands, although decode gives four by default.
  EXPECT_EQ(thumbnail->pixels.bands(), 3);
  for (const vips::VImage* image : {&rgba->pixels, &rgb->pixels, &thumbnail->pixels}) {
    EXPECT_EQ(image->format(), VIPS_FORMAT_UCHAR);
    // Well inside the red block even in the thumbnail, where it is about 16 x 10. The bounds are
    // loose because the coding is lossy.
    const auto red = image->getpoint(2, 2);
    const auto blue = image->getpoint(image->width() - 3, image->height() - 3);
    EXPECT_GE(red[0], 240);
    EXPECT_LE(red[2], 16);
    EXPECT_LE(blue[0], 16);
    EXPECT_GE(blue[2], 240);
  }
}

}  // namespace
}  // namespace lumarex
