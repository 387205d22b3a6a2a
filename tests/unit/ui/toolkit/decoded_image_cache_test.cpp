/*
 * Checks how image files become Cairo surfaces and how the cache keeps them. Tests write small
 * pictures into a scratch folder, ask the cache for them in a given box and wait until the
 * callback has run or nothing is pending. They cover reuse by file version and box, the byte
 * budget, requests that are dropped or whose requester is gone, and files that cannot be read. The
 * last tests call the decoders directly, comparing the quick JPEG way with the general one by the
 * colours near the edges of the result.
 */
#include "ui/toolkit/decoded_image_cache.hpp"

#include <gtest/gtest.h>

#include "support/wait.hpp"
#include "ui/toolkit/quick_jpeg_surface.hpp"
#include "unit/media/thumbnails/thumbnail_test_support.hpp"

namespace lumarex::ui {
namespace {

namespace fs = std::filesystem;

// The red channel of the pixel in the middle of a premultiplied ARGB32
// surface.
int redAtCentre(const DecodedImageCache::Surface& surface) {
  // Cairo may still hold drawing back, so the surface is flushed before its memory is read
  // directly.
  surface->flush();
  // The stride is the length of a row in bytes and may include padding, so rows are reached
  // through it and not through the width.
  const auto* row = surface->get_data() + surface->get_stride() * (surface->get_height() / 2);
  const auto pixel = reinterpret_cast<const std::uint32_t*>(row)[surface->get_width() / 2];
  return int((pixel >> 16) & 0xFF);
}

// Red, green and blue of a pixel of a premultiplied ARGB32 surface.
std::array<int, 3> colourAt(const DecodedImageCache::Surface& surface, int x, int y) {
  surface->flush();
  const auto* row = surface->get_data() + surface->get_stride() * y;
  // ARGB32 stores a pixel as one 32-bit word in the machine's byte order. Reading it as a whole
  // word makes the shifts below right on any machine: red in bits 16 to 23, green in 8 to 15, blue
  // in 0 to 7.
  const auto pixel = reinterpret_cast<const std::uint32_t*>(row)[x];
  return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)};
}

// JPEG compression and scaling shift colours a little, so each channel may be off by up to 24. A
// red of 200 still passes for 220, while the red and blue used here lie 200 apart and cannot be
// confused.
bool near(std::array<int, 3> got, std::array<int, 3> want) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(got[i] - want[i]) > 24) return false;
  return true;
}

// A picture whose left half is red and right half blue (dark and light grey),
// as JPEG or PNG by its name, with the EXIF orientation when not 1.
void writeHalves(const fs::path& path, int width, int height, int orientation = 1, bool grey = false) {
  ensureImageCodec();
  // Band 0 of the coordinate image holds each pixel's x. Comparing it with half the width gives a
  // mask, and ifthenelse picks the left or right colour from it.
  vips::VImage x = vips::VImage::xyz(width, height)[0];
  vips::VImage left = x < (width / 2);
  vips::VImage image =
      grey ? left.ifthenelse(vips::VImage::black(width, height) + 60, vips::VImage::black(width, height) + 200)
           : left.ifthenelse(std::vector<double>{220, 20, 20}, std::vector<double>{20, 20, 220});
  // The arithmetic does not leave 8-bit values, so they are cast back, and the interpretation is
  // set to match the bands: one for grey, three for colour.
  image = image.cast(VIPS_FORMAT_UCHAR)
              .copy(vips::VImage::option()->set("interpretation",
                                                grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB));
  // Sets the tag alone; the pixels stay as they are, and turning them is left to the decoder.
  if (orientation != 1) image.set(VIPS_META_ORIENTATION, orientation);
  if (path.extension() == ".png") {
    image.pngsave(path.c_str());
  } else {
    image.jpegsave(path.c_str(), vips::VImage::option()->set("Q", 90));
  }
}

class DecodedImages : public ::testing::Test {
 protected:
  // Counts the calls apart from the surface, so that no answer yet, an empty answer and an answer
  // given twice can be told apart.
  struct Answer {
    int calls = 0;
    DecodedImageCache::Surface surface;
  };
  // Sends one request and returns the place where its answer will land; the callback shares
  // ownership, so a late answer still has somewhere to go. A requester that is not alive is
  // replaced by the fixture's own guard. To test a vanished requester, pass its token while it
  // lives and destroy it afterwards.
  std::shared_ptr<Answer> ask(DecodedImageCache& cache, const fs::path& path, DecodeBox box = {},
                              std::stop_token drop = {}, LifeToken requester = {}) {
    auto answer = std::make_shared<Answer>();
    cache.request({.path = path.string(),
                   .box = box,
                   .drop = std::move(drop),
                   .requester = requester.alive() ? requester : guard_.token()},
                  [answer](DecodedImageCache::Surface surface) {
                    ++answer->calls;
                    answer->surface = std::move(surface);
                  });
    return answer;
  }

  testing::ScratchDir dir_;
  LifeGuard guard_;
};

TEST_F(DecodedImages, AFileRewrittenInPlaceDecodesAgain) {
  DecodedImageCache cache(128u << 20);
  const fs::path file = dir_ / "a.jpg";
  testing::writeJpeg(file, 64, 48, 1, {230, 10, 10});
  testing::setModifiedMicros(file, 1'700'000'000'000'000);
  auto first = ask(cache, file, {32, 32});
  ASSERT_TRUE(testing::waitFor([&] { return first->calls == 1; }));
  ASSERT_TRUE(first->surface);
  // The 64 x 48 picture is fitted into the 32 x 32 box by its longer side, which gives a width of
  // 32.
  EXPECT_EQ(first->surface->get_width(), 32);
  EXPECT_GT(redAtCentre(first->surface), 200);
  // The same version answers from memory: the very same surface.
  auto again = ask(cache, file, {32, 32});
  ASSERT_TRUE(testing::waitFor([&] { return again->calls == 1; }));
  // Compares the pointers, not the pixels: a second decode would look alike but be another
  // surface.
  EXPECT_EQ(again->surface, first->surface);

  testing::writeJpeg(file, 64, 48, 1, {10, 10, 230});
  // Path, box and picture size stay the same and the file's time moves by a single microsecond,
  // which must be enough to make it a new version.
  testing::setModifiedMicros(file, 1'700'000'000'000'001);
  auto rewritten = ask(cache, file, {32, 32});
  ASSERT_TRUE(testing::waitFor([&] { return rewritten->calls == 1; }));
  ASSERT_TRUE(rewritten->surface);
  EXPECT_LT(redAtCentre(rewritten->surface), 50);
  // The rewritten version takes the place of the old one and does not sit beside it.
  EXPECT_EQ(cache.count(), 1u);
}

TEST_F(DecodedImages, TheByteBudgetHoldsOverAThousandInserts) {
  const std::size_t budget = 1u << 20;
  DecodedImageCache cache(budget);
  for (int i = 0; i < 1000; ++i) {
    // Sides run from 16 to 215. At four bytes a pixel the largest surface takes 215 * 215 * 4 =
    // 184900 bytes, so about five of those fill the budget of 1048576 and evictions go on
    // throughout.
    const int side = 16 + (i * 37) % 200;
    // Paths repeat after 700 inserts with a higher version number, so the run also covers inserts
    // under a path used before.
    cache.insert({"/p/" + std::to_string(i % 700), i, {side, 0}},
                 Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, side, side));
    ASSERT_LE(cache.bytes(), budget) << i;
  }
  // Rules out a cache that keeps to its budget by holding next to nothing.
  EXPECT_GT(cache.count(), 10u);
  // The most recent stays, the oldest went.
  EXPECT_TRUE(cache.peek("/p/" + std::to_string(999 % 700), {16 + (999 * 37) % 200, 0}));
  // Path /p/0 comes again at i = 700, but with side 116, so this box of 16 can match the very
  // first insert alone.
  EXPECT_FALSE(cache.peek("/p/0", {16, 0}));
}

TEST_F(DecodedImages, ADroppedRequestNeverAnswers) {
  DecodedImageCache cache(128u << 20);
  std::vector<std::shared_ptr<Answer>> dropped, kept;
  std::stop_source canvas;
  for (int i = 0; i < 12; ++i) {
    const fs::path file = dir_ / ("f" + std::to_string(i) + ".jpg");
    testing::writeJpeg(file, 300, 200);
    // Both requests read the same file but ask for different widths, so stopping the first must
    // not take the second down with it.
    dropped.push_back(ask(cache, file, {64, 0}, canvas.get_token()));
    kept.push_back(ask(cache, file, {96, 0}));
  }
  canvas.request_stop();
  // Dropped requests have to leave the pending count too, or this wait would run out.
  ASSERT_TRUE(testing::waitFor([&] { return cache.pending() == 0; }));
  for (const auto& answer : kept) EXPECT_EQ(answer->calls, 1);
  for (const auto& answer : dropped) EXPECT_EQ(answer->calls, 0);
}

TEST_F(DecodedImages, ARequesterGoneBeforeTheDecodeIsNotCalled) {
  DecodedImageCache cache(128u << 20);
  const fs::path file = dir_ / "a.jpg";
  testing::writeJpeg(file, 2000, 1500);
  auto view = std::make_unique<LifeGuard>();
  auto answer = ask(cache, file, {}, {}, view->token());
  // The token was alive when the request was made, and the requester goes before the test starts
  // to wait. The request must still finish, but without a call.
  view.reset();
  ASSERT_TRUE(testing::waitFor([&] { return cache.pending() == 0; }));
  EXPECT_EQ(answer->calls, 0);
}

TEST_F(DecodedImages, EvictingDropsEverySurface) {
  DecodedImageCache cache(128u << 20);
  const fs::path file = dir_ / "a.jpg";
  testing::writeJpeg(file, 64, 48);
  auto answer = ask(cache, file);
  ASSERT_TRUE(testing::waitFor([&] { return answer->calls == 1; }));
  // The default box sets no limit, so the picture keeps its own width of 64.
  EXPECT_EQ(answer->surface->get_width(), 64);
  EXPECT_EQ(cache.count(), 1u);
  cache.evictDecodedImages();
  EXPECT_EQ(cache.count(), 0u);
  EXPECT_EQ(cache.bytes(), 0u);
  EXPECT_FALSE(cache.peek(file.string(), {}));
}

TEST_F(DecodedImages, AnUnreadableFileAnswersEmpty) {
  DecodedImageCache cache(128u << 20);
  testing::writeBytes(dir_ / "bad.jpg", std::string("\xFF\xD8\xFF\xE0 cut short", 14));
  auto bad = ask(cache, dir_ / "bad.jpg");
  auto missing = ask(cache, dir_ / "missing.jpg");
  // Both requests must be answered, even though there is nothing to show; otherwise a requester
  // could not tell a failure from a slow decode.
  ASSERT_TRUE(testing::waitFor([&] { return bad->calls == 1 && missing->calls == 1; }));
  EXPECT_FALSE(bad->surface);
  EXPECT_FALSE(missing->surface);
}

TEST_F(DecodedImages, ACoverBoxIsFilledExactlyWhetherThePictureIsLargerOrSmaller) {
  // To cover a box the picture is scaled by the larger of the two ratios and the overhang is cut
  // off. For 320 x 180 in 228 x 232 the ratios are 0.71 and 1.29, so it grows to about 412 x 232
  // and is cut to a width of 228.
  struct Case {
    int width, height;
    DecodeBox box;
  };
  const Case cases[] = {
      {320, 180, {228, 232, true}},  // wide, enlarged to the box's height
      {240, 320, {228, 232, true}},  // tall, shrunk to the box's width
      {64, 48, {200, 100, true}},    // small, enlarged
      {1600, 900, {150, 300, true}},
  };
  DecodedImageCache cache(128u << 20);
  int n = 0;
  for (const Case& c : cases) {
    const fs::path file = dir_ / ("cover-" + std::to_string(n++) + ".jpg");
    testing::writeJpeg(file, c.width, c.height, 1, {30, 200, 30});
    auto answer = ask(cache, file, c.box);
    ASSERT_TRUE(testing::waitFor([&] { return answer->calls == 1; }));
    ASSERT_TRUE(answer->surface) << file;
    EXPECT_EQ(answer->surface->get_width(), c.box.width) << file;
    EXPECT_EQ(answer->surface->get_height(), c.box.height) << file;
  }
  // The same box without cover keeps the whole picture, as its own entry.
  const fs::path wide = dir_ / "cover-0.jpg";
  auto plain = ask(cache, wide, {228, 232});
  ASSERT_TRUE(testing::waitFor([&] { return plain->calls == 1; }));
  ASSERT_TRUE(plain->surface);
  EXPECT_EQ(plain->surface->get_width(), 228);
  // Without cover the smaller ratio counts: 320 x 180 at a width of 228 is about 128 high, well
  // below 232.
  EXPECT_LT(plain->surface->get_height(), 232);
  // Four covers and the plain one. The plain request shares its file and box size with the first
  // cover, so the cover flag must be part of what tells entries apart.
  EXPECT_EQ(cache.count(), 5u);
}

TEST_F(DecodedImages, APlainJpegTakesTheQuickWayAndAnythingElseTheGeneralOne) {
  // Every file shows its left half red and its right half blue once
  // displayed (the turned one after its EXIF orientation); a cover box cuts
  // out the middle, so its left edge is red and its right edge blue.
  struct Case {
    const char* name;
    int width, height, orientation;
    DecodeBox box;
    // Whether the quick way is expected to give a surface; where it does not, the general decoder
    // must still produce the right picture.
    bool quick;
  };
  const Case cases[] = {
      {"wide.jpg", 400, 100, 1, {100, 100, true}, true},       // shrunk by the DCT, centre cut out
      {"tall.jpg", 100, 300, 1, {150, 100, true}, true},       // enlarged to the width
      {"exact.jpg", 160, 120, 1, {160, 120, true}, true},      // at its own size
      {"turned.jpg", 100, 200, 6, {200, 100, true}, false},    // EXIF: shown 200 x 100
      {"mirrored.jpg", 200, 100, 2, {100, 100, true}, false},  // mirrored: red on the right
      {"picture.png", 200, 100, 1, {100, 100, true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / c.name;
    // The turned file is stored upright-wrong: its halves lie top and bottom
    // so that turning it puts red on the left.
    if (c.orientation == 6) {
      ensureImageCodec();
      // Band 1 holds each pixel's y, so the top half becomes blue and the bottom half red.
      // Orientation 6 is shown after a quarter turn clockwise, which brings the bottom to the
      // left.
      vips::VImage y = vips::VImage::xyz(c.width, c.height)[1];
      vips::VImage image = (y < (c.height / 2))
                               .ifthenelse(std::vector<double>{20, 20, 220}, std::vector<double>{220, 20, 20})
                               .cast(VIPS_FORMAT_UCHAR)
                               .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
      image.set(VIPS_META_ORIENTATION, 6);
      image.jpegsave(file.c_str(), vips::VImage::option()->set("Q", 90));
    } else {
      writeHalves(file, c.width, c.height, c.orientation);
    }
    EXPECT_EQ(bool(quickJpegCoverSurface(file.string(), c.box.width, c.box.height)), c.quick);
    // Goes through the common entry point, so size and colours are held to the same standard
    // whichever way decoded the file.
    const auto surface = decodeImageSurface(file.string(), c.box);
    ASSERT_TRUE(surface);
    ASSERT_EQ(surface->get_width(), c.box.width);
    ASSERT_EQ(surface->get_height(), c.box.height);
    const int y = c.box.height / 2;
    const bool mirrored = c.orientation == 2;
    const std::array<int, 3> red{220, 20, 20};
    const std::array<int, 3> blue{20, 20, 220};
    // Samples two pixels in from the edge, clear of the seam in the middle. For wide.jpg the box
    // shows columns 150 to 250 of 400, and the seam at 200 falls on the box's centre.
    EXPECT_TRUE(near(colourAt(surface, 2, y), mirrored ? blue : red));
    EXPECT_TRUE(near(colourAt(surface, c.box.width - 3, y), mirrored ? red : blue));
  }
}

TEST_F(DecodedImages, TheQuickWayKeepsGreyPicturesAndRefusesBrokenOnes) {
  const fs::path grey = dir_ / "grey.jpg";
  writeHalves(grey, 300, 100, 1, true);
  const auto surface = quickJpegCoverSurface(grey.string(), 100, 100);
  ASSERT_TRUE(surface);
  // A grey JPEG has one channel, which has to appear equally in red, green and blue. The cut keeps
  // columns 100 to 200 of 300, so the seam at 150 lies at 50 and both samples are far from it.
  EXPECT_TRUE(near(colourAt(surface, 2, 50), {60, 60, 60}));
  EXPECT_TRUE(near(colourAt(surface, 97, 50), {200, 200, 200}));

  // Cut short: libjpeg warns, the quick way gives up and the general one
  // decides.
  const std::string bytes = testing::readBytes(grey);
  const fs::path cut = dir_ / "cut.jpg";
  testing::writeBytes(cut, bytes.substr(0, bytes.size() / 2));
  EXPECT_FALSE(quickJpegCoverSurface(cut.string(), 100, 100));
  const fs::path empty = dir_ / "empty.jpg";
  testing::writeBytes(empty, "");
  // An empty file and a missing one give an empty result as well, not an exception, so the caller
  // can go on to the general way.
  EXPECT_FALSE(quickJpegCoverSurface(empty.string(), 100, 100));
  EXPECT_FALSE(quickJpegCoverSurface((dir_ / "missing.jpg").string(), 100, 100));
}

}  // namespace
}  // namespace lumarex::ui
