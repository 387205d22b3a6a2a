/*
 * Compares quickJpegThumbnail with libvips' own thumbnailing on JPEGs generated by the test. A
 * four-colour picture is saved with a chosen orientation, shrunk both ways, and the results are
 * compared in size and mean colour difference. Further tests pin the rounding to thumbnailSizeFor
 * and check which inputs the quick way declines, running generateThumbnailFromPayload on the same
 * file to see what becomes of them. The codec is set up with ensureImageCodec before any picture
 * is built.
 */
#include "media/thumbnails/jpeg_thumbnail.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vips/vips8>

#include "media/thumbnails/thumbnail_worker.hpp"
#include "thumbnail_test_support.hpp"

namespace lumarex {
namespace {

using testing::ScratchDir;

// Four quadrants of clearly different colours, so any mistaken turn or
// mirror moves a colour into the wrong corner.
vips::VImage quadrants(int width, int height) {
  const vips::VImage x = vips::VImage::xyz(width, height)[0];
  const vips::VImage y = vips::VImage::xyz(width, height)[1];
  // A libvips comparison yields 255 for true, so dividing by 255 leaves a mask of 0 or 1.
  const vips::VImage right = (x >= width / 2) / 255;
  const vips::VImage bottom = (y >= height / 2) / 255;
  const vips::VImage red = right * 200 + 30;
  const vips::VImage green = bottom * 200 + 30;
  // Blue is 220 where exactly one of the two masks is set and 40 elsewhere. Top left becomes (30,
  // 30, 40), top right (230, 30, 220), bottom left (30, 230, 220) and bottom right (230, 230, 40).
  const vips::VImage blue = (right ^ bottom) * 180 + 40;
  return red.bandjoin({green, blue})
      .cast(VIPS_FORMAT_UCHAR)
      .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

void save(vips::VImage image, const std::filesystem::path& path, int orientation, bool progressive = false) {
  // VImage values share one underlying image, so the tag is set on a copy and the caller's picture
  // stays untagged.
  image = image.copy();
  if (orientation != 1) image.set(VIPS_META_ORIENTATION, orientation);
  image.jpegsave(path.c_str(), vips::VImage::option()->set("Q", 90)->set("interlace", progressive));
}

// The general pipeline's answer for the same file: libvips' own thumbnail,
// turned as the EXIF orientation says.
vips::VImage referenceThumbnail(const std::filesystem::path& path, int width, int height) {
  // The forced size may bend the aspect ratio by a fraction of a pixel, but it gives both pictures
  // the same dimensions, which the pixel by pixel subtraction needs.
  return vips::VImage::thumbnail(path.c_str(), width,
                                 vips::VImage::option()->set("height", height)->set("size", VIPS_SIZE_FORCE));
}

double meanDifference(const vips::VImage& a, const vips::VImage& b) {
  return (a.cast(VIPS_FORMAT_FLOAT) - b.cast(VIPS_FORMAT_FLOAT)).abs().avg();
}

// The image reads from `bytes` without copying them, so the string must outlive the returned
// image.
vips::VImage decodeBuffer(const std::string& bytes) {
  return vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "");
}

struct OrientationCase {
  int orientation;
  bool progressive;
  bool grey;
};

class QuickJpegThumbnail : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(QuickJpegThumbnail, MatchesTheGeneralPipelineInSizeAndLook) {
  ensureImageCodec();
  const auto [orientation, progressive, grey] = GetParam();
  ScratchDir dir;
  const auto path = dir / "photo.jpg";
  vips::VImage picture = quadrants(1500, 1000);
  if (grey) picture = picture.colourspace(VIPS_INTERPRETATION_B_W);
  save(picture, path, orientation, progressive);

  const auto bytes = quickJpegThumbnail({path, 320, 78});
  ASSERT_TRUE(bytes);
  const vips::VImage quick = decodeBuffer(*bytes);
  // Orientations 5 to 8 include a quarter turn, which swaps the sides. 1500 x 1000 at 320 gives
  // 1000 * 320 / 1500 = 213.3, so 213 for the shorter one.
  const bool swaps = orientation >= 5;
  EXPECT_EQ(quick.width(), swaps ? 213 : 320);
  EXPECT_EQ(quick.height(), swaps ? 320 : 213);
  // The pixels are already turned, so an orientation tag left in the EXIF data would make a viewer
  // turn them again.
  EXPECT_EQ(quick.get_typeof(VIPS_META_EXIF_NAME), 0u) << "no metadata carried over";

  const vips::VImage reference = referenceThumbnail(path, quick.width(), quick.height());
  ASSERT_EQ(reference.width(), quick.width());
  ASSERT_EQ(reference.height(), quick.height());
  // A wrong turn moves whole quadrants (differences near 100); the two
  // resamplers differ only along the edges between them.
  EXPECT_LT(meanDifference(quick.extract_band(0), reference.extract_band(0)), 4.0);
}

// The eight orientations run as baseline colour files; progressive coding and greyscale get one
// case each.
INSTANTIATE_TEST_SUITE_P(Cases, QuickJpegThumbnail,
                         ::testing::Values(OrientationCase{1, false, false}, OrientationCase{2, false, false},
                                           OrientationCase{3, false, false}, OrientationCase{4, false, false},
                                           OrientationCase{5, false, false}, OrientationCase{6, false, false},
                                           OrientationCase{7, false, false}, OrientationCase{8, false, false},
                                           OrientationCase{6, true, false}, OrientationCase{1, false, true}));

TEST(QuickJpegThumbnailSizes, NeverEnlargesAndKeepsTheExactRounding) {
  ensureImageCodec();
  ScratchDir dir;
  struct Case {
    int width, height, longest;
  };
  // 100 x 60 and 17 x 1 already fit and keep their size. 321 x 7 shrinks to a height of 6.98,
  // which rounds to 7 where cutting off would give 6, and 6000 x 4000 at 1024 gives 682.7, so 683.
  for (const Case c : {Case{100, 60, 320}, Case{321, 7, 320}, Case{6000, 4000, 1024}, Case{17, 1, 320}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const auto path = dir / "p.jpg";
    save(quadrants(c.width, c.height), path, 1);
    const auto bytes = quickJpegThumbnail({path, c.longest, 78});
    ASSERT_TRUE(bytes);
    const auto expected = thumbnailSizeFor(c.width, c.height, c.longest);
    const vips::VImage quick = decodeBuffer(*bytes);
    EXPECT_EQ(quick.width(), expected->width);
    EXPECT_EQ(quick.height(), expected->height);
  }
}

// What the quick way leaves to the general pipeline, and that the pipeline
// still makes (or refuses) each of them as before: libvips fills what a
// file cut short lacks, and so the thumbnail is made.
TEST(QuickJpegThumbnailFallback, LeavesTheUnusualToTheGeneralPipeline) {
  ensureImageCodec();
  ScratchDir dir;
  const vips::VImage picture = quadrants(800, 600);

  const auto cmyk = dir / "cmyk.jpg";
  (vips::VImage::black(800, 600, vips::VImage::option()->set("bands", 4)) + std::vector<double>{10, 200, 30, 0})
      .cast(VIPS_FORMAT_UCHAR)
      .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK))
      .jpegsave(cmyk.c_str());
  const auto profiled = dir / "profiled.jpg";
  picture.jpegsave(profiled.c_str(), vips::VImage::option()->set("profile", "srgb"));
  const auto cut = dir / "cut.jpg";
  save(picture, dir / "whole.jpg", 1);
  const auto wholeBytes = testing::readBytes(dir / "whole.jpg");
  // The first half keeps the headers, so the picture's size is still readable and the data ends in
  // mid-picture.
  testing::writeBytes(cut, wholeBytes.substr(0, wholeBytes.size() / 2));
  // PNG bytes under a .jpg name: the content has to decide, not the extension.
  const auto png = dir / "picture.jpg";
  picture.pngsave(png.c_str());
  const auto empty = dir / "empty.jpg";
  testing::writeBytes(empty, "");
  const auto junk = dir / "junk.jpg";
  // Starts with a JPEG's opening markers, so a look at the first bytes accepts it, but no valid
  // header follows.
  testing::writeBytes(junk, std::string("\xFF\xD8\xFF\xE0", 4) + std::string(200, 'x'));

  struct Case {
    std::filesystem::path path;
    bool pipelineMakesIt;
  };
  for (const auto& [path, pipelineMakesIt] :
       {Case{cmyk, true}, Case{profiled, true}, Case{png, true}, Case{cut, true}, Case{empty, false}, Case{junk, false},
        Case{dir / "missing.jpg", false}}) {
    SCOPED_TRACE(path.filename().string());
    // The quick way answers none for every case in the list; what differs is whether the pipeline
    // then succeeds.
    EXPECT_FALSE(quickJpegThumbnail({path, 320, 78}));
    const auto made = generateThumbnailFromPayload(
        {path.string(), (dir / "cache").string(), path.filename().string() + ".thumb", "h", "v", "t", 320, 78});
    EXPECT_EQ(made.has_value(), pipelineMakesIt);
  }
}

}  // namespace
}  // namespace lumarex
