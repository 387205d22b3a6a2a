/*
 * Renders small in-memory pictures through the wallpaper code and decodes the returned JPEG again
 * to check its size, pixels and metadata. Fixtures are built with libvips, then passed with a crop
 * rectangle and a target size, either to the awaited function through runUntilComplete or to the
 * immediate one. Bad arguments and unreadable bytes are expected as an empty optional, too many
 * pixels as an exception. libvips must be running before a fixture is built, so the suite set-up
 * calls the renderer once first.
 */
#include "media/image/wallpaper_render.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <vips/vips8>

#include "core/async.hpp"
#include "media/image/media_too_large_exception.hpp"

namespace lumarex {
namespace {

using vips::VImage;

// libvips hands back a buffer allocated with GLib, so the bytes are copied into the string before
// g_free releases it. The options object is consumed by the write and must not be used again.
std::string encode(VImage image, const char* suffix, vips::VOption* options = nullptr) {
  void* out = nullptr;
  std::size_t size = 0;
  image.write_to_buffer(suffix, &out, &size, options);
  std::string bytes(static_cast<const char*>(out), size);
  g_free(out);
  return bytes;
}

// A grey picture of the given size as JPEG.
std::string jpegOf(int width, int height) {
  // Adding 128 to three zero bands gives a float image of mid-grey, which the JPEG saver turns
  // back into 8 bits.
  return encode(VImage::black(width, height, VImage::option()->set("bands", 3)) + 128, ".jpg");
}

VImage decode(const std::string& jpeg) {
  // The loader reads lazily from the caller's bytes; copy_memory decodes all pixels while the
  // string is still alive. Random access lets the tests pick pixels in any order.
  return VImage::new_from_buffer(jpeg.data(), jpeg.size(), "", VImage::option()->set("access", VIPS_ACCESS_RANDOM))
      .copy_memory();
}

class WallpaperRenderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The render itself starts libvips; the fixtures need it before that.
    renderWallpaperBytesNow("", 0, 0, 1, 1, 1, 1);
  }
};

TEST_F(WallpaperRenderTest, ScalesDownToFitTheScreenButNeverUp) {
  struct Case {
    int imageWidth, imageHeight, left, top, width, height, targetWidth, targetHeight, expectedWidth, expectedHeight;
  };
  // The smaller of the two side ratios decides: 4000 x 2000 into 1920 x 1080 gives 0.48 and 0.54,
  // so 0.48 yields 1920 x 960. The 1000 x 500 crop already fits and keeps its size.
  const Case cases[] = {
      {4000, 2000, 0, 0, 4000, 2000, 1920, 1080, 1920, 960},
      {4000, 2000, 100, 50, 1000, 500, 1920, 1080, 1000, 500},
      {400, 300, 300, 0, 400, 300, 1920, 1080, 100, 300},  // cut at the right edge
      {400, 300, 0, 0, 400, 300, 1, 1, 1, 1},
      {3000, 10, 0, 0, 3000, 10, 300, 300, 300, 1},  // each side at least 1
  };
  for (const auto& c : cases) {
    auto jpeg = runUntilComplete(renderWallpaperBytes(jpegOf(c.imageWidth, c.imageHeight), c.left, c.top, c.width,
                                                      c.height, c.targetWidth, c.targetHeight));
    ASSERT_TRUE(jpeg.has_value()) << c.imageWidth << "x" << c.imageHeight;
    auto out = decode(*jpeg);
    EXPECT_EQ(out.width(), c.expectedWidth);
    EXPECT_EQ(out.height(), c.expectedHeight);
    EXPECT_EQ(vips_foreign_find_load_buffer(jpeg->data(), jpeg->size()), std::string("VipsForeignLoadJpegBuffer"));
  }
}

TEST_F(WallpaperRenderTest, BadArgumentsAndDataGiveNone) {
  auto jpeg = jpegOf(400, 300);
  struct Case {
    int left, top, width, height, targetWidth, targetHeight;
  };
  // Each row breaks one argument. A crop that merely reaches past the edge is cut instead, as the
  // test above shows.
  const Case cases[] = {
      {400, 0, 10, 10, 100, 100},  // starts at the right edge
      {0, 300, 10, 10, 100, 100}, {-1, 0, 10, 10, 100, 100}, {0, -1, 10, 10, 100, 100}, {0, 0, 0, 10, 100, 100},
      {0, 0, 10, 0, 100, 100},    {0, 0, 10, 10, 0, 100},    {0, 0, 10, 10, 100, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(renderWallpaperBytesNow(jpeg, c.left, c.top, c.width, c.height, c.targetWidth, c.targetHeight),
              std::nullopt)
        << c.left << "," << c.top << " " << c.width << "x" << c.height;
  }
  EXPECT_EQ(renderWallpaperBytesNow("not an image", 0, 0, 10, 10, 10, 10), std::nullopt);
  EXPECT_EQ(renderWallpaperBytesNow(jpeg.substr(0, 40), 0, 0, 10, 10, 10, 10), std::nullopt);
}

TEST_F(WallpaperRenderTest, TheOrientationIsBakedInAndNoMetadataIsLeft) {
  // Stored 200 x 100, white on the left; orientation 6 shows it turned a
  // quarter clockwise, 100 x 200 with white at the top.
  auto stored = VImage::black(200, 100).insert(VImage::black(100, 100) + 255, 0, 0);
  stored = stored.copy();
  stored.set("orientation", 6);
  auto source = encode(stored, ".jpg", VImage::option()->set("Q", 95));
  ASSERT_NE(decode(source).get_typeof("exif-data"), 0u);

  // The crop is given in upright coordinates; the stored picture is only 100 high, so a height of
  // 200 fits only after turning.
  auto jpeg = renderWallpaperBytesNow(source, 0, 0, 100, 200, 1000, 1000);
  ASSERT_TRUE(jpeg.has_value());
  auto out = decode(*jpeg);
  EXPECT_EQ(out.width(), 100);
  EXPECT_EQ(out.height(), 200);
  EXPECT_GT(out(50, 20)[0], 200);
  EXPECT_LT(out(50, 180)[0], 50);
  EXPECT_EQ(out.get_typeof("exif-data"), 0u);
  EXPECT_EQ(out.get_typeof("xmp-data"), 0u);
  EXPECT_EQ(out.get_typeof("icc-profile-data"), 0u);
}

TEST_F(WallpaperRenderTest, AnImageOverThePixelLimitIsRefusedByItsHeader) {
  // 10000 x 8001 is 80,010,000 pixels. The requested crop is only 10 x 10, so the limit applies to
  // the source, not to the crop.
  auto huge = encode(VImage::black(10000, 8001), ".png", VImage::option()->set("bitdepth", 1)->set("compression", 1));
  EXPECT_THROW(runUntilComplete(renderWallpaperBytes(huge, 0, 0, 10, 10, 10, 10)), MediaTooLargeException);
}

}  // namespace
}  // namespace lumarex
