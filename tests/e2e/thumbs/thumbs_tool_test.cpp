// lumarex-thumbs as its own process over a folder of real pictures.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/programs.hpp"
#include "media/thumbnails/cached_image_descriptor.hpp"
#include "unit/media/thumbnails/thumbnail_test_support.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

// Runs lumarex-thumbs on pictures written into a scratch folder and checks its JSON figures, its
// exit code and the files in its cache. The expected cache paths are worked out in the test
// process through CachedImageDescriptor, so a tool that names its thumbnails differently fails.
const std::string kTool = std::string(LUMAREX_TOOLS_DIR) + "/lumarex-thumbs";

TEST(ThumbsTool, PrewarmWritesCorrectlyNamedThumbnailsOfEveryAlbumPicture) {
  testing::ScratchDir dir;
  fs::create_directories(dir / "album/.hidden");
  fs::create_directories(dir / "album/sub");
  testing::writeJpeg(dir / "album/a.jpg", 640, 480);
  testing::writeJpeg(dir / "album/sub/b.jpeg", 300, 600);
  testing::writeJpeg(dir / "album/.hidden/c.jpg", 64, 64);
  testing::writeBytes(dir / "album/notes.txt", "not media");
  // The 8 bytes of the PNG signature and 10 bytes of text make the 18 given: a file that starts
  // like a picture but cannot be decoded.
  testing::writeBytes(dir / "album/broken.png", std::string("\x89PNG\r\n\x1a\n cut short", 18));
  const auto run = programs::run(
      {.argv = {kTool, "prewarm", (dir / "album").string(), "--level", "1", "--cache", (dir / "cache").string()}});
  // Fatal, because a failed run may have printed no JSON to parse.
  ASSERT_TRUE(run.succeeded()) << run.describe() << run.err;
  const auto figures = nlohmann::json::parse(run.out);
  // The three are a.jpg, sub/b.jpeg and broken.png, of which two are made and one fails. The text
  // file and the picture in the hidden folder are not counted.
  EXPECT_EQ(figures["files"], 3);
  EXPECT_EQ(figures["made"], 2);
  EXPECT_EQ(figures["failed"], 1);
  EXPECT_GT(figures["peakRssBytes"].get<std::int64_t>(), 0);
  const auto profile = thumbnailCacheProfileForLevel(1);
  for (const char* name : {"album/a.jpg", "album/sub/b.jpeg"}) {
    const auto descriptor = CachedImageDescriptor::fromSource((dir / name).string());
    const fs::path thumbnail = descriptor->thumbnailPath(dir / "cache", profile);
    ASSERT_TRUE(fs::exists(thumbnail)) << thumbnail;
  }
  // 300 x 600 shrinks to 100 x 200, a third on each side, so the upright shape is kept.
  EXPECT_EQ(testing::jpegSize(CachedImageDescriptor::fromSource((dir / "album/sub/b.jpeg").string())
                                  ->thumbnailPath(dir / "cache", profile)),
            (std::pair{100, 200}));
}

TEST(ThumbsTool, PathPrintsTheThumbnailOrExitsOne) {
  testing::ScratchDir dir;
  testing::writeJpeg(dir / "a.jpg", 640, 480);
  const auto made =
      programs::run({.argv = {kTool, "path", (dir / "a.jpg").string(), "--level", "0", "--cache", dir.path()}});
  ASSERT_TRUE(made.succeeded()) << made.err;
  // The ending is spelled out instead of computed, so any change to how level 0 files are named
  // shows here.
  EXPECT_TRUE(made.out.ends_with("_v4_l0-s128-q55.jpg\n")) << made.out;
  const auto missing =
      programs::run({.argv = {kTool, "path", (dir / "none.jpg").string(), "--level", "0", "--cache", dir.path()}});
  EXPECT_EQ(missing.exitCode, 1);
}

}  // namespace
}  // namespace lumarex
