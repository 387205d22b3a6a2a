#include "media/thumbnails/cache_folder_index.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "core/async.hpp"
#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "media/thumbnails/thumbnail_cache_files.hpp"
#include "support/wait.hpp"
#include "unit/media/thumbnails/thumbnail_test_support.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

const std::string kSource(40, 'a');
const std::string kOther(40, 'b');
const std::string kVersion = kSource + "_10_20_v4";
const std::string kVariant = kVersion + "_l2-s320-q78";

std::set<std::string> namesIn(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

// Every kind of name the sweep after a new thumbnail decides on.
void fillCacheFolder(const fs::path& folder) {
  fs::create_directories(folder);
  for (const auto& name :
       {kVariant + ".jpg", kVersion + "_display.jpg", kVersion + "_l3-s480-q80.jpg", kVariant + ".part123.jpg",
        kSource + "_9_20_v4_l2-s320-q78.jpg", kSource + "_9_20_v4_display.jpg", kSource + "_9_20_v4_display.part7.jpg",
        kSource + "_10_20_v3_l2-s320-q78.jpg", kOther + "_1_2_v4_l2-s320-q78.jpg", std::string("README")}) {
    testing::writeBytes(folder / name, "x");
  }
  // Neither a link nor a folder is the cache's to delete, whatever its name.
  fs::create_symlink(folder / (kOther + "_1_2_v4_l2-s320-q78.jpg"), folder / (kSource + "_8_20_v4_link.jpg"));
  fs::create_directory(folder / (kSource + "_7_20_v4_folder"));
}

TEST(CacheFolderIndex, SweepsExactlyWhatAWalkOfTheFolderSweeps) {
  ScratchDir dir;
  const fs::path walked = dir / "walked";
  const fs::path indexed = dir / "indexed";
  fillCacheFolder(walked);
  fillCacheFolder(indexed);
  CacheFolderIndex index(indexed);

  deleteObsoleteThumbnailVariants(walked, kSource, kVersion, kVariant);
  deleteObsoleteThumbnailVariants(indexed, kSource, kVersion, kVariant, &index);

  const std::set<std::string> expected{
      kVariant + ".jpg", kVersion + "_display.jpg",     kVariant + ".part123.jpg",  kOther + "_1_2_v4_l2-s320-q78.jpg",
      "README",          kSource + "_8_20_v4_link.jpg", kSource + "_7_20_v4_folder"};
  EXPECT_EQ(namesIn(walked), expected);
  EXPECT_EQ(namesIn(indexed), expected);

  deleteObsoleteSourceVariants(indexed, kSource, kSource + "_11_20_v4", &index);
  EXPECT_EQ(namesIn(indexed), (std::set<std::string>{kOther + "_1_2_v4_l2-s320-q78.jpg", "README",
                                                     kSource + "_8_20_v4_link.jpg", kSource + "_7_20_v4_folder"}));
}

TEST(CacheFolderIndex, FollowsWhatItIsToldAndRereadsAfterAReset) {
  ScratchDir dir;
  const fs::path folder = dir / "cache";
  CacheFolderIndex index(folder);
  // Read before the folder exists: empty, and still usable once it does.
  index.deleteUnless(kSource, [](std::string_view) { return false; });
  fs::create_directories(folder);

  const std::string older = kSource + "_9_20_v4_l2-s320-q78.jpg";
  testing::writeBytes(folder / older, "x");
  index.added(older);
  // A name whose file went behind the index's back does not stop the sweep.
  const std::string vanished = kSource + "_8_20_v4_l2-s320-q78.jpg";
  index.added(vanished);
  deleteObsoleteSourceVariants(folder, kSource, kVersion, &index);
  EXPECT_FALSE(fs::exists(folder / older));

  // Written without telling the index: only a fresh read sees it.
  testing::writeBytes(folder / older, "x");
  deleteObsoleteSourceVariants(folder, kSource, kVersion, &index);
  EXPECT_TRUE(fs::exists(folder / older));
  index.reset();
  deleteObsoleteSourceVariants(folder, kSource, kVersion, &index);
  EXPECT_FALSE(fs::exists(folder / older));

  // A removed name is not swept again when a file of that name comes back
  // unannounced (the trim reports what it deleted).
  testing::writeBytes(folder / older, "x");
  index.added(older);
  index.removed(older);
  deleteObsoleteSourceVariants(folder, kSource, kVersion, &index);
  EXPECT_TRUE(fs::exists(folder / older));
}

Task<void> resolveInto(IoLocalImageThumbnailCache& cache, std::string path, std::optional<std::string>& out,
                       bool& done) {
  out = co_await cache.resolveThumbnailPath(std::move(path));
  done = true;
}

std::optional<std::string> resolve(IoLocalImageThumbnailCache& cache, const fs::path& source) {
  std::optional<std::string> path;
  bool done = false;
  spawn(resolveInto(cache, source.string(), path, done));
  EXPECT_TRUE(testing::waitFor([&] { return done; }));
  return path;
}

// The real cache and decoder: the thumbnail of an edited picture replaces
// the one of the earlier version, which the cache itself had written.
TEST(CacheFolderIndex, TheCacheSweepsTheThumbnailItMadeOfAnEarlierVersion) {
  ScratchDir dir;
  const fs::path source = dir / "a.jpg";
  testing::writeJpeg(source, 800, 600);
  IoLocalImageThumbnailCache cache({.directory = dir / "cache"});
  const auto first = resolve(cache, source);
  ASSERT_TRUE(first);

  testing::writeJpeg(source, 600, 800);
  testing::setModifiedMicros(source, 1'700'000'000'000'000);
  const auto second = resolve(cache, source);
  ASSERT_TRUE(second);
  EXPECT_NE(*first, *second);
  EXPECT_FALSE(fs::exists(*first));
  EXPECT_EQ(namesIn(dir / "cache"), std::set<std::string>{fs::path(*second).filename().string()});
  EXPECT_EQ(testing::jpegSize(*second), (std::pair{240, 320}));
}

}  // namespace
}  // namespace lumarex
