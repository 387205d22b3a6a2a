// Files and bytes decoded into plain pixel buffers: the box, the EXIF
// orientation, premultiplied alpha, and what cannot be decoded.
#include "media/image/image_pixels.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "media/image/image_codec.hpp"
#include "media/image/quick_jpeg_pixels.hpp"
#include "unit/media/thumbnails/thumbnail_test_support.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

using Rgb = std::array<int, 3>;
// Between any two of these colours at least one channel differs by 200, so the tolerance of 30 in
// near() cannot take one quadrant for another.
constexpr Rgb kRed{220, 20, 20};
constexpr Rgb kBlue{20, 20, 220};
constexpr Rgb kGreen{20, 200, 20};
constexpr Rgb kYellow{220, 220, 20};

// A pixel word holds alpha, red, green and blue from the top byte down: 0xFFDC1414 gives {220, 20,
// 20}. The alpha is dropped, so for a translucent pixel this would return the colours as
// multiplied by it.
Rgb rgbAt(const PixelBuffer& pixels, int x, int y) {
  const std::uint32_t word = pixels.pixel(x, y);
  return {int((word >> 16) & 0xFF), int((word >> 8) & 0xFF), int(word & 0xFF)};
}

// The slack is per channel and covers JPEG loss and resampling; a difference of exactly 30 still
// passes.
bool near(Rgb got, Rgb want) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(got[i] - want[i]) > 30) return false;
  return true;
}

// A picture of four quadrants (red, blue over green, yellow) as displayed,
// stored so that `orientation` turns it upright: a decode that ignores the
// tag puts the colours in the wrong corners.
void writeQuadrants(const fs::path& path, int width, int height, int orientation) {
  // libvips has to be initialised before any of its operations run, so this stays ahead of xyz().
  ensureImageCodec();
  // xyz() makes an image whose band 0 holds each pixel's x and band 1 its y. Comparing a band with
  // half the side gives a mask, 255 where true and 0 elsewhere, which ifthenelse() then uses to
  // pick a colour.
  vips::VImage xy = vips::VImage::xyz(width, height);
  vips::VImage left = xy[0] < (width / 2);
  vips::VImage top = xy[1] < (height / 2);
  vips::VImage upright = top.ifthenelse(left.ifthenelse(std::vector<double>(kRed.begin(), kRed.end()),
                                                        std::vector<double>(kBlue.begin(), kBlue.end())),
                                        left.ifthenelse(std::vector<double>(kGreen.begin(), kGreen.end()),
                                                        std::vector<double>(kYellow.begin(), kYellow.end())))
                             .cast(VIPS_FORMAT_UCHAR)
                             .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  // Stored as the inverse of what the tag does on display.
  vips::VImage stored = upright;
  // Tag 6 asks the viewer for a quarter turn clockwise, so the file holds the picture turned 270
  // degrees: 400 × 200 upright is stored as 200 × 400. Tag 8 is the opposite, while 3 and 2 undo
  // themselves.
  switch (orientation) {
    case 3:
      stored = upright.rot(VIPS_ANGLE_D180);
      break;
    case 6:
      stored = upright.rot(VIPS_ANGLE_D270);
      break;
    case 8:
      stored = upright.rot(VIPS_ANGLE_D90);
      break;
    case 2:
      stored = upright.flip(VIPS_DIRECTION_HORIZONTAL);
      break;
    // Tag 1 needs no turn. 4, 5 and 7 would also land here and be stored unturned under their tag,
    // so a test that wants them needs a case above first.
    default:
      break;
  }
  // Assigning a VImage shares the underlying image, and for tag 1 `stored` is still `upright`
  // itself. libvips metadata may only be set on a private image, which copy() provides.
  stored = stored.copy();
  if (orientation != 1) stored.set(VIPS_META_ORIENTATION, orientation);
  stored.jpegsave(path.c_str(), vips::VImage::option()->set("Q", 92));
}

struct OrientationCase {
  int tag;
  friend void PrintTo(const OrientationCase& c, std::ostream* out) { *out << "orientation " << c.tag; }
};

class ImagePixelsOrientation : public ::testing::TestWithParam<OrientationCase> {
 protected:
  testing::ScratchDir dir_;
};

TEST_P(ImagePixelsOrientation, TheTagIsAppliedWhateverTheBox) {
  const fs::path file = dir_ / "q.jpg";
  writeQuadrants(file, 160, 80, GetParam().tag);
  // The upright picture is 160 × 80. The boxes ask for its own size, a width alone, and a filled
  // square, which has to be cut at the sides.
  for (const DecodeBox box : {DecodeBox{}, DecodeBox{80, 0}, DecodeBox{40, 40, true}}) {
    SCOPED_TRACE(std::to_string(box.width) + "x" + std::to_string(box.height) + (box.cover ? " cover" : ""));
    const auto pixels = decodeImagePixels(file.string(), box);
    ASSERT_TRUE(pixels);
    // With the tag ignored, 6 and 8 would come out half as wide as high. The cover box is left out
    // because its result is square.
    if (!box.cover) EXPECT_EQ(pixels->width, 2 * pixels->height);
    const int w = pixels->width;
    const int h = pixels->height;
    // The samples sit in the middle of each quadrant, for 160 × 80 at (40, 20), (120, 20), (40,
    // 60) and (120, 60), away from the borders where colours blend. A centred cut keeps the
    // borders in the middle, so the same fractions serve the cover box.
    EXPECT_TRUE(near(rgbAt(*pixels, w / 4, h / 4), kRed));
    EXPECT_TRUE(near(rgbAt(*pixels, 3 * w / 4, h / 4), kBlue));
    EXPECT_TRUE(near(rgbAt(*pixels, w / 4, 3 * h / 4), kGreen));
    EXPECT_TRUE(near(rgbAt(*pixels, 3 * w / 4, 3 * h / 4), kYellow));
  }
}

INSTANTIATE_TEST_SUITE_P(Tags, ImagePixelsOrientation,
                         ::testing::Values(OrientationCase{1}, OrientationCase{2}, OrientationCase{3},
                                           OrientationCase{6}, OrientationCase{8}));

// A 0 in `box` leaves that side free. `name` is both the printed parameter and the source of the
// test's name.
struct BoxCase {
  const char* name;
  int width, height;
  DecodeBox box;
  int wantWidth, wantHeight;
  friend void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.name; }
};

class ImagePixelsBox : public ::testing::TestWithParam<BoxCase> {
 protected:
  testing::ScratchDir dir_;
};

TEST_P(ImagePixelsBox, ThePictureFitsTheBox) {
  const BoxCase& c = GetParam();
  const fs::path file = dir_ / "p.jpg";
  testing::writeJpeg(file, c.width, c.height, 1, {30, 200, 30});
  const auto pixels = decodeImagePixels(file.string(), c.box);
  ASSERT_TRUE(pixels);
  EXPECT_EQ(pixels->width, c.wantWidth);
  EXPECT_EQ(pixels->height, c.wantHeight);
  // Rows are packed at 4 bytes a pixel without padding, and the buffer ends with the last row.
  EXPECT_EQ(pixels->stride, pixels->width * 4);
  EXPECT_EQ(pixels->bytes.size(), std::size_t(pixels->stride) * pixels->height);
  // Opaque: alpha in the top byte of every word.
  EXPECT_EQ(pixels->pixel(pixels->width / 2, pixels->height / 2) >> 24, 0xFFu);
}

// A plain box takes the smaller ratio: 300 × 200 in 150 × 150 is min(0.5, 0.75), giving 150 × 100.
// Cover takes the larger and cuts the excess: 60 × 40 for 120 × 120 is max(2, 3), so 180 × 120 cut
// to 120 wide. Only cover may enlarge.
INSTANTIATE_TEST_SUITE_P(Boxes, ImagePixelsBox,
                         ::testing::Values(BoxCase{"own size", 300, 200, {}, 300, 200},
                                           BoxCase{"width only", 300, 200, {150, 0}, 150, 100},
                                           BoxCase{"height only", 300, 200, {0, 50}, 75, 50},
                                           BoxCase{"both sides, the narrower wins", 300, 200, {150, 150}, 150, 100},
                                           BoxCase{"never enlarged", 60, 40, {600, 400}, 60, 40},
                                           BoxCase{"cover, shrunk and cut", 300, 200, {100, 100, true}, 100, 100},
                                           BoxCase{"cover, enlarged", 60, 40, {120, 120, true}, 120, 120}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           // Googletest accepts only letters, digits and underscores here, so
                           // "width only" becomes "width_only". Names must still differ after the
                           // replacement.
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

class ImagePixels : public ::testing::Test {
 protected:
  testing::ScratchDir dir_;
};

TEST_F(ImagePixels, TranslucentPixelsArePremultiplied) {
  ensureImageCodec();
  const fs::path file = dir_ / "half.png";
  // Four bands marked as sRGB make the last one alpha. PNG is lossless and stores colours
  // unmultiplied, so the decoder receives exactly these values.
  vips::VImage image =
      (vips::VImage::black(8, 8, vips::VImage::option()->set("bands", 4)) + std::vector<double>{200, 100, 0, 128})
          .cast(VIPS_FORMAT_UCHAR)
          .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  image.pngsave(file.c_str());
  const auto pixels = decodeImagePixels(file.string(), {});
  ASSERT_TRUE(pixels);
  const std::uint32_t word = pixels->pixel(4, 4);
  EXPECT_EQ(word >> 24, 128u);
  // 200 × 128 / 255 is about 100 and 100 × 128 / 255 about 50; the slack of 2 allows for rounding.
  // Alpha itself must stay 128.
  EXPECT_NEAR(int((word >> 16) & 0xFF), 100, 2);
  EXPECT_NEAR(int((word >> 8) & 0xFF), 50, 2);
  EXPECT_EQ(word & 0xFF, 0u);
}

TEST_F(ImagePixels, WhatCannotBeDecodedGivesNothing) {
  // A start marker and an APP0 marker, after which the next two bytes read as a segment length of
  // 0x2063, or 8291, with only 8 bytes left behind them.
  testing::writeBytes(dir_ / "cut.jpg", std::string("\xFF\xD8\xFF\xE0 cut short", 14));
  testing::writeBytes(dir_ / "text.jpg", "not a picture at all");
  for (const char* name : {"cut.jpg", "text.jpg", "missing.jpg"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(decodeImagePixels((dir_ / name).string(), {64, 64}));
    EXPECT_FALSE(decodeImagePixels((dir_ / name).string(), {64, 64, true}));
    EXPECT_FALSE(quickJpegPixels((dir_ / name).string(), 64, 64));
  }
  EXPECT_FALSE(decodeImagePixelsFromBytes("not a picture at all", {64, 64}));
  EXPECT_FALSE(decodeImageRegionPixels((dir_ / "missing.jpg").string(), {0, 0, 8, 8}, 8, 8));
}

TEST_F(ImagePixels, BytesAreShrunkIntoTheirBoxAndTurned) {
  const fs::path file = dir_ / "q.jpg";
  writeQuadrants(file, 400, 200, 6);
  // The box applies to the displayed 400 × 200: min(0.25, 0.5) gives 100 × 50. A missing turn
  // would show as 50 × 100, and a turn the wrong way would swap the red and yellow corners.
  const auto pixels = decodeImagePixelsFromBytes(testing::readBytes(file), {100, 100});
  ASSERT_TRUE(pixels);
  EXPECT_EQ(pixels->width, 100);
  EXPECT_EQ(pixels->height, 50);
  EXPECT_TRUE(near(rgbAt(*pixels, 25, 12), kRed));
  EXPECT_TRUE(near(rgbAt(*pixels, 75, 37), kYellow));
}

TEST_F(ImagePixels, ARegionIsCutFromThePictureAsDisplayed) {
  const fs::path file = dir_ / "q.jpg";
  // Stored as 100 × 200, so the region's x of 100 lies outside the stored picture and only makes
  // sense in displayed coordinates.
  writeQuadrants(file, 200, 100, 8);
  // The displayed top right quadrant, at half its size.
  const auto pixels = decodeImageRegionPixels(file.string(), {100, 0, 100, 50}, 50, 25);
  ASSERT_TRUE(pixels);
  EXPECT_EQ(pixels->width, 50);
  EXPECT_EQ(pixels->height, 25);
  EXPECT_TRUE(near(rgbAt(*pixels, 25, 12), kBlue));
}

TEST_F(ImagePixels, TheQuickWayShrinksByTheDctOnlyAsFarAsTheBoxAllows) {
  const fs::path file = dir_ / "plain.jpg";
  testing::writeJpeg(file, 800, 600, 1, {30, 200, 30});
  // 1/4 still covers 200 × 150; 1/8 would not.
  const auto pixels = quickJpegPixels(file.string(), 200, 150);
  ASSERT_TRUE(pixels);
  // 1/2 would give 400 × 300, so the exact size also shows that the shrink does not stop too
  // early.
  EXPECT_EQ(pixels->width, 200);
  EXPECT_EQ(pixels->height, 150);
  EXPECT_TRUE(near(rgbAt(*pixels, 100, 75), {30, 200, 30}));
  EXPECT_EQ(pixels->pixel(100, 75) >> 24, 0xFFu);
  // An EXIF orientation is left to the general pipeline.
  const fs::path turned = dir_ / "turned.jpg";
  // Same size and same box as before, so the tag is what makes the quick way decline.
  testing::writeJpeg(turned, 800, 600, 6);
  EXPECT_FALSE(quickJpegPixels(turned.string(), 200, 150));
}

}  // namespace
}  // namespace lumarex
