/*
 * Tests the calculations and naming rules around image editing, mostly without decoding a picture.
 * They cover the crop presets and ratio labels, the mapping of a velocity into the axes of turned
 * or scaled content, HEIF detection from the leading bytes, and the choice of file names for
 * edited copies.
 */
#include <gtest/gtest.h>

#include "media/image/avatar_upload.hpp"
#include "media/image/image_byte_transforms.hpp"
#include "media/image/image_codec.hpp"
#include "media/image/screen_axes.hpp"
#include "screen_logic/crop/crop_geometry.hpp"

namespace lumarex {
namespace {

TEST(CropPresetsTest, FreeAndOriginalFirstThenTheFixedRatios) {
  const auto presets = commonCropPresets("Free", "Original", 1.5);
  // Free and Original, then the nine fixed ratios.
  ASSERT_EQ(presets.size(), 11u);
  EXPECT_EQ(presets[0], (CropPreset{"Free", std::nullopt}));
  EXPECT_EQ(presets[1], (CropPreset{"Original", 1.5}));
  const std::vector<std::pair<std::string, double>> fixed{
      {"1:1", 1.0},     {"4:3", 1.3333333333333333},     {"3:4", 0.75},
      {"3:2", 1.5},     {"2:3", 0.6666666666666666},     {"16:9", 1.7777777777777777},
      {"9:16", 0.5625}, {"9:19.5", 0.46153846153846156}, {"9:20", 0.45}};
  for (std::size_t i = 0; i < fixed.size(); ++i) {
    // The fixed ratios start at index 2, behind Free and Original.
    EXPECT_EQ(presets[i + 2].label, fixed[i].first);
    EXPECT_DOUBLE_EQ(*presets[i + 2].ratio, fixed[i].second);
  }
}

// 4032 x 3024 reduces by 1008 to 4:3. 1920 x 1079 has no common factor and becomes 1.78. 40:1 is
// still written as a ratio but 41:1 as 41.00, and a side of zero or less gives a dash.
TEST(AspectRatioTextTest, ReducedOrTwoDecimals) {
  struct Case {
    int width, height;
    const char* text;
  };
  for (const auto c :
       {Case{0, 100, "\u2014"}, Case{100, -1, "\u2014"}, Case{1000, 1000, "1:1"}, Case{4032, 3024, "4:3"},
        Case{1080, 1920, "9:16"}, Case{41, 1, "41.00"}, Case{1920, 1079, "1.78"}, Case{40, 1, "40:1"}})
    EXPECT_EQ(describeAspectRatio(c.width, c.height), c.text) << c.width << "x" << c.height;
}

// The matrix is undone: content scaled by 2 sees half the velocity. Matrices that can't be
// inverted, all ones or all zeros, leave it unchanged. A mirrored axis counts as rotating too.
TEST(ScreenAxesTest, VelocitiesInTheContentsAxes) {
  struct Case {
    AxesMatrix m;
    Velocity in, out;
    bool rotates;
  };
  for (const auto& c : {Case{{1, 0, 0, 1}, {100, 0}, {100, 0}, false}, Case{{0, -1, 1, 0}, {100, 0}, {0, -100}, true},
                        Case{{2, 0, 0, 2}, {100, 50}, {50, 25}, false}, Case{{-1, 0, 0, 1}, {100, 0}, {-100, 0}, true},
                        Case{{1, 1, 1, 1}, {100, 7}, {100, 7}, true}, Case{{0, 0, 0, 0}, {3, 4}, {3, 4}, false}}) {
    const Velocity v = ScreenAxes::localVelocity(c.in, c.m);
    EXPECT_NEAR(v.x, c.out.x, 1e-9);
    EXPECT_NEAR(v.y, c.out.y, 1e-9);
    EXPECT_EQ(ScreenAxes::rotates(c.m), c.rotates);
  }
}

TEST(HeifContainerTest, BrandsInTheFtypBox) {
  // Builds the start of a file: a four-byte box size, high byte first, then the type and the
  // brands.
  auto ftyp = [](std::uint8_t size, std::string brands) {
    return std::string{'\0', '\0', '\0', static_cast<char>(size)} + "ftyp" + brands;
  };
  EXPECT_TRUE(isHeifContainer(ftyp(24, "heic\0\0\0\0mif1heic")));
  EXPECT_TRUE(isHeifContainer(ftyp(24, std::string("avif\0\0\0\0mif1", 12) + "miaf")));
  // The minor version is no brand.
  EXPECT_FALSE(isHeifContainer(ftyp(16, "isomheic")));
  // No brand here is a HEIF one, so the ftyp box alone isn't enough.
  EXPECT_FALSE(isHeifContainer(ftyp(24, std::string("isom\0\0\0\0isomavc1", 16))));
  EXPECT_FALSE(isHeifContainer("short"));
  // A box size past the data: the first 64 bytes are scanned.
  EXPECT_TRUE(isHeifContainer(ftyp(200, std::string("isom\0\0\0\0", 8) + "mp41heix")));
}

TEST(EditFileNamesTest, JpegNamesAndSuffixes) {
  EXPECT_EQ(jpegFileNameFor("IMG_1.HEIC"), "IMG_1.jpg");
  EXPECT_EQ(jpegFileNameFor("photo"), "photo.jpg");
  // A leading dot starts no extension, so the new one is appended instead of replacing the name.
  EXPECT_EQ(jpegFileNameFor(".hidden"), ".hidden.jpg");
  // The number goes before the extension, or at the end when there is none.
  EXPECT_EQ(suffixedFileName("IMG_1.jpg", 2), "IMG_1_2.jpg");
  EXPECT_EQ(suffixedFileName("notes", 3), "notes_3");
  EXPECT_EQ(suffixedFileName(".hidden", 2), ".hidden_2");
  for (const char* name : {"a.JPG", "a.jpeg", "a.png", "a.gif", "a.tif", "a.TIFF", "a.webp", "a.bmp"})
    EXPECT_TRUE(canWriteInPlace(name)) << name;
  // "jpg" is a whole name without a dot, not an extension.
  for (const char* name : {"a.heic", "a.dng", "a.tga", "a.ico", "a.pvr", "jpg"})
    EXPECT_FALSE(canWriteInPlace(name)) << name;
}

}  // namespace
}  // namespace lumarex
