// Region decodes from real files written by libvips.
#include "media/image/image_region_decoder.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "media/image/image_codec.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

TEST(ImageRegionDecoder, StoredAndDisplayedRectanglesMapBothWays) {
  // A 40 × 30 stored picture; the rectangle is a displayed one.
  constexpr int kWidth = 40;
  constexpr int kHeight = 30;
  for (int tag = 1; tag <= 8; ++tag) {
    SCOPED_TRACE(tag);
    const auto orientation = ExifOrientation::fromTagValue(tag);
    const PixelRect displayed{3, 5, 7, 11};
    const PixelRect stored = storedRegionFor(displayed, orientation, kWidth, kHeight);
    EXPECT_EQ(displayedRegionFor(stored, orientation, kWidth, kHeight), displayed);
    // Inside the stored picture.
    EXPECT_GE(stored.x, 0);
    EXPECT_GE(stored.y, 0);
    EXPECT_LE(stored.x + stored.width, kWidth);
    EXPECT_LE(stored.y + stored.height, kHeight);
  }
  // Turned a quarter clockwise (tag 6): the displayed top left corner is the
  // stored bottom left corner.
  EXPECT_EQ(storedRegionFor({0, 0, 10, 4}, ExifOrientation::fromTagValue(6), kWidth, kHeight),
            (PixelRect{0, 20, 4, 10}));
  // Mirrored (tag 2): left and right trade places.
  EXPECT_EQ(storedRegionFor({0, 0, 10, 4}, ExifOrientation::fromTagValue(2), kWidth, kHeight),
            (PixelRect{30, 0, 10, 4}));
}

TEST(ImageRegionDecoder, LoadShrinkNeverDropsBelowTheNeededScale) {
  const std::vector<std::pair<double, int>> cases{{1, 1},   {0.6, 1},   {0.5, 2},  {0.3, 2}, {0.25, 4},
                                                  {0.2, 4}, {0.125, 8}, {0.01, 8}, {2, 1}};
  for (const auto& [scale, shrink] : cases) EXPECT_EQ(loadShrinkFor(scale), shrink) << scale;
}

class ImageRegionDecoderFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureImageCodec();
    dir_ = fs::temp_directory_path() / ("region-decoder-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Four quadrants as stored: red, green / blue, yellow.
  std::string quadrants(const std::string& name, int width, int height, int orientation) {
    auto block = [](int w, int h, std::vector<double> colour) {
      return (vips::VImage::black(w, h, vips::VImage::option()->set("bands", 3)) + colour).cast(VIPS_FORMAT_UCHAR);
    };
    const int w = width / 2;
    const int h = height / 2;
    vips::VImage top = block(w, h, {255, 0, 0}).join(block(width - w, h, {0, 255, 0}), VIPS_DIRECTION_HORIZONTAL);
    vips::VImage under =
        block(w, height - h, {0, 0, 255}).join(block(width - w, height - h, {255, 255, 0}), VIPS_DIRECTION_HORIZONTAL);
    vips::VImage image = top.join(under, VIPS_DIRECTION_VERTICAL);
    image = image.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    if (orientation != 1) image.set(VIPS_META_ORIENTATION, orientation);
    const auto path = (dir_ / name).string();
    if (name.ends_with(".png")) {
      image.pngsave(path.c_str());
    } else {
      image.jpegsave(path.c_str(), vips::VImage::option()->set("Q", 95));
    }
    return path;
  }

  static std::vector<double> centre(const vips::VImage& image) {
    return image.getpoint(image.width() / 2, image.height() / 2);
  }

  fs::path dir_;
};

::testing::AssertionResult near(const std::vector<double>& got, std::vector<double> want) {
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (i >= got.size() || std::abs(got[i] - want[i]) > 24) {
      auto failure = ::testing::AssertionFailure() << "got";
      for (double v : got) failure << " " << v;
      return failure;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(ImageRegionDecoderFiles, DecodesThePartAtTheAskedSize) {
  struct Case {
    PixelRect region;
    int width;
    int height;
    std::vector<double> colour;
  };
  // One to one, shrunk on load (a quarter), and a size that needs resizing.
  const std::vector<Case> cases{{{0, 0, 200, 100}, 200, 100, {255, 0, 0}},
                                {{800, 0, 800, 600}, 200, 150, {0, 255, 0}},
                                {{0, 600, 800, 600}, 333, 250, {0, 0, 255}},
                                {{1000, 700, 500, 400}, 500, 400, {255, 255, 0}}};
  // JPEG goes through libjpeg's row skipping, PNG through the general
  // decoder.
  for (const auto& path : {quadrants("plain.jpg", 1600, 1200, 1), quadrants("plain.png", 1600, 1200, 1)}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(path);
      auto image = decodeImageRegion(path, c.region, c.width, c.height);
      ASSERT_TRUE(image);
      EXPECT_EQ(image->width(), c.width);
      EXPECT_EQ(image->height(), c.height);
      EXPECT_EQ(image->bands(), 4);
      EXPECT_TRUE(near(centre(*image), c.colour)) << c.region.x << "," << c.region.y;
    }
  }
}

TEST_F(ImageRegionDecoderFiles, ColumnsOffTheBlockGridKeepTheirPlace) {
  // libjpeg decodes from the block boundary at 784; columns 790 to 809 are
  // red up to 799 and green from 800.
  const auto path = quadrants("edge.jpg", 1600, 1200, 1);
  auto image = decodeImageRegion(path, {790, 100, 20, 10}, 20, 10);
  ASSERT_TRUE(image);
  EXPECT_TRUE(near(image->getpoint(4, 5), {255, 0, 0}));
  EXPECT_TRUE(near(image->getpoint(15, 5), {0, 255, 0}));
}

TEST_F(ImageRegionDecoderFiles, RegionsAreTakenFromThePictureAsDisplayed) {
  // Stored 800 × 600 turned a quarter clockwise on display (600 × 800): the
  // displayed top left quadrant is the stored bottom left one, blue.
  const auto path = quadrants("turned.jpg", 800, 600, 6);
  auto image = decodeImageRegion(path, {0, 0, 300, 400}, 150, 200);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 150);
  EXPECT_EQ(image->height(), 200);
  EXPECT_TRUE(near(centre(*image), {0, 0, 255}));
  // Displayed top right is stored top left, red.
  image = decodeImageRegion(path, {300, 0, 300, 400}, 300, 400);
  ASSERT_TRUE(image);
  EXPECT_TRUE(near(centre(*image), {255, 0, 0}));
}

TEST_F(ImageRegionDecoderFiles, APictureTooLargeToDecodeWholeStillServesOneToOne) {
  constexpr int kWidth = 10000;
  constexpr int kHeight = 8200;
  ASSERT_TRUE(exceedsPixelLimit(kWidth, kHeight));
  const auto path = quadrants("huge.jpg", kWidth, kHeight, 1);
  // Near the bottom right corner, so every row above is read on the way.
  auto image = decodeImageRegion(path, {8000, 7000, 1600, 1000}, 1600, 1000);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 1600);
  EXPECT_EQ(image->height(), 1000);
  EXPECT_TRUE(near(centre(*image), {255, 255, 0}));
}

TEST_F(ImageRegionDecoderFiles, NothingOutsideThePictureOrFromAnUnreadableFile) {
  const auto path = quadrants("small.jpg", 100, 100, 1);
  EXPECT_FALSE(decodeImageRegion(path, {200, 200, 50, 50}, 50, 50));
  EXPECT_FALSE(decodeImageRegion(path, {0, 0, 0, 10}, 10, 10));
  EXPECT_FALSE(decodeImageRegion((dir_ / "missing.jpg").string(), {0, 0, 10, 10}, 10, 10));
  std::FILE* garbage = std::fopen((dir_ / "garbage.jpg").c_str(), "w");
  std::fputs("not a picture", garbage);
  std::fclose(garbage);
  EXPECT_FALSE(decodeImageRegion((dir_ / "garbage.jpg").string(), {0, 0, 10, 10}, 10, 10));
}

}  // namespace
}  // namespace lumarex
