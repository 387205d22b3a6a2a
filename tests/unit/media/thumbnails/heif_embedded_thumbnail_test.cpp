/*
 * Writes small HEIF files into a scratch folder and asks generateEmbeddedHeifThumbnail for a
 * thumbnail from the picture embedded in them. The request helper fills in the worker request, so
 * a test names just a source and a longest side. One test checks the size and turn of the result,
 * the other that a refusal leaves no file behind.
 */
#include "media/thumbnails/heif_embedded_thumbnail.hpp"

#include <gtest/gtest.h>

#include <vips/vips8>

#include "thumbnail_test_support.hpp"
#include "unit/media/image/heif_test_files.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

class EmbeddedHeifThumbnail : public ::testing::Test {
 protected:
  ThumbnailWorkerRequest request(const std::string& source, int longestSide) const {
    return {.decodeSourcePath = (dir_.path() / source).string(),
            .cacheDirectoryPath = (dir_.path() / "cache").string(),
            .cacheFileName = source + "_l-s" + std::to_string(longestSide) + ".jpg",
            .sourceHash = "hash",
            .sourceVersionPrefix = "hash_1_",
            .thumbnailVariantPrefix = "hash_1_v4_",
            .longestSide = longestSide,
            .jpegQuality = 90};
  }

  testing::ScratchDir dir_;
};

TEST_F(EmbeddedHeifThumbnail, WritesTheEmbeddedPictureScaledAndTurnedAsShown) {
  testing::writeBytes(dir_.path() / "turned.heic", testing::heifFile({.orientation = 6, .thumbnail = 48}));
  const auto made = generateEmbeddedHeifThumbnail(request("turned.heic", 40), platformHeifDecoder());
  ASSERT_TRUE(made);
  // Orientation 6 is a quarter turn, so the longest side of 40 ends up as the height.
  EXPECT_EQ(testing::jpegSize(*made), std::make_pair(27, 40));
  EXPECT_EQ(testing::redCorner(vips::VImage::new_from_file(made->c_str())), "top right");
}

TEST_F(EmbeddedHeifThumbnail, NothingWhenTheEmbeddedPictureIsTooSmall) {
  testing::writeBytes(dir_.path() / "small.heic", testing::heifFile({.thumbnail = 32}));
  testing::writeBytes(dir_.path() / "bare.heic", testing::heifFile({.thumbnail = 0}));
  for (const char* name : {"small.heic", "bare.heic"}) {
    EXPECT_FALSE(generateEmbeddedHeifThumbnail(request(name, 40), platformHeifDecoder())) << name;
  }
  // A cache folder may have been created, but a leftover part file in it fails the test.
  EXPECT_FALSE(fs::exists(dir_.path() / "cache") && !fs::is_empty(dir_.path() / "cache"));
}

}  // namespace
}  // namespace lumarex
