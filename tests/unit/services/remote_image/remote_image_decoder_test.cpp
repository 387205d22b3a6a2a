// Decoding the bytes of remote images: only JPEG, PNG and WebP, under the
// pixel limit, shrunk on load to cover the tile.
#include "services/remote_image/remote_image_decoder.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "unit/services/remote_image/remote_image_fixtures.hpp"

namespace lumarex {
namespace {

using testing::encoded;
using testing::plainPicture;

struct DecodeCase {
  const char* name;
  std::string (*bytes)();
  int box;
  // A failure, or the picture's size.
  std::optional<RemoteImageFailure> failure;
  int width = 0;
  int height = 0;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.name;
}

const DecodeCase kCases[] = {
    // Shrunk on load so the shorter side just covers the box.
    {"jpeg_shrunk_to_cover", [] { return testing::redJpeg(1600, 1200); }, 220, std::nullopt, 294, 220},
    {"png_never_enlarged", [] { return encoded(plainPicture(64, 48, 230, 20, 20), ".png"); }, 220, std::nullopt, 64,
     48},
    {"webp", [] { return encoded(plainPicture(400, 400, 230, 20, 20), ".webp"); }, 100, std::nullopt, 100, 100},
    {"portrait_box_side", [] { return testing::redJpeg(300, 600); }, 150, std::nullopt, 150, 300},
    {"svg", [] { return testing::kSvg; }, 220, RemoteImageFailure::notAnImage},
    {"tiff", [] { return encoded(plainPicture(64, 64, 230, 20, 20), ".tif"); }, 220, RemoteImageFailure::notAnImage},
    {"gif_head", [] { return std::string("GIF89a\x10\x00\x10\x00\x80\x00\x00", 13); }, 220,
     RemoteImageFailure::notAnImage},
    {"heif_head",
     [] {
       return std::string(
           "\0\0\0\x18"
           "ftypheic\0\0\0\0mif1heic",
           24);
     },
     220, RemoteImageFailure::notAnImage},
    {"empty", [] { return std::string(); }, 220, RemoteImageFailure::notAnImage},
    {"text", [] { return std::string("<html>Not found</html>"); }, 220, RemoteImageFailure::notAnImage},
    {"jpeg_head_then_junk", [] { return std::string("\xFF\xD8\xFF\xE0junk junk junk junk junk junk", 33); }, 220,
     RemoteImageFailure::undecodable},
    {"riff_but_not_webp", [] { return std::string("RIFF\x20\0\0\0WAVEfmt \x10\0\0\0", 20); }, 220,
     RemoteImageFailure::notAnImage},
    // 10000 × 10000 is over the limit: refused by its header, never decoded.
    {"over_the_pixel_limit", [] { return testing::jpegClaiming(10000, 10000); }, 220,
     RemoteImageFailure::tooManyPixels},
};

class RemoteImageDecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(RemoteImageDecodeTable, DecodesOnlyWhatItMay) {
  const DecodeCase& c = GetParam();
  const RemoteImageOutcome outcome = decodeRemoteImage(c.bytes(), c.box, c.box);
  if (c.failure) {
    EXPECT_FALSE(outcome.pixels);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(remoteImageFailureName(*outcome.failure), remoteImageFailureName(*c.failure));
    return;
  }
  ASSERT_TRUE(outcome.pixels) << remoteImageFailureName(outcome.failure.value_or(RemoteImageFailure::undecodable));
  EXPECT_FALSE(outcome.failure);
  // Rounding may add a pixel, never take one: the box stays covered.
  EXPECT_GE(outcome.pixels->width, c.width);
  EXPECT_LE(outcome.pixels->width, c.width + 1);
  EXPECT_GE(outcome.pixels->height, c.height);
  EXPECT_LE(outcome.pixels->height, c.height + 1);
  // Opaque red, in the word order the UI's surfaces take.
  const std::uint32_t centre = outcome.pixels->pixel(c.width / 2, c.height / 2);
  EXPECT_EQ(centre >> 24, 0xFFu);
  EXPECT_GT((centre >> 16) & 0xFF, 180u);
  EXPECT_LT(centre & 0xFF, 80u);
}

INSTANTIATE_TEST_SUITE_P(Bytes, RemoteImageDecodeTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RemoteImageSniff, TellsWebpFromOtherRiffForms) {
  EXPECT_EQ(sniffRemoteImageKind(std::string("RIFF\x20\0\0\0WEBPVP8 ", 16)), RemoteImageKind::webp);
  EXPECT_EQ(sniffRemoteImageKind(std::string("RIFF\x20\0\0\0WEBP", 12)), std::nullopt);
  EXPECT_EQ(sniffRemoteImageKind(std::string("RIFF\x20\0\0\0AVI LIST", 16)), std::nullopt);
}

}  // namespace
}  // namespace lumarex
