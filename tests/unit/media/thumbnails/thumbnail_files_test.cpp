/*
 * Checks how cached thumbnails are named, sized, written and trimmed, using real files in scratch
 * folders. The worker tests follow a source through its CachedImageDescriptor into
 * generateThumbnailFromPayload and read the size back from the JPEG it wrote. The trim tests
 * backdate files from a fixed moment and hand that same moment to trimCacheDirectory, so the real
 * clock has no say in what expires. One test runs failing thumbnails beside HEIF decodes on
 * several threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <thread>
#include <vector>

#include "media/image/heif_decoder.hpp"
#include "media/image/image_decode_chain.hpp"
#include "media/thumbnails/cached_image_descriptor.hpp"
#include "media/thumbnails/thumbnail_cache_files.hpp"
#include "media/thumbnails/thumbnail_worker.hpp"
#include "support/file_mode.hpp"
#include "unit/media/thumbnails/thumbnail_test_support.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ScratchDir;

TEST(ThumbnailNames, FollowThePathSizeTimeVersionAndProfile) {
  const auto descriptor = CachedImageDescriptor::of("/home/ada/Pictures/Lumarex/Trip/a.jpg", 52114, 1717171717000);
  const std::string hash = sha1Hex("/home/ada/Pictures/Lumarex/Trip/a.jpg");
  ASSERT_EQ(hash.size(), 40u);
  EXPECT_EQ(descriptor.sourceHash, hash);
  const auto level2 = thumbnailCacheProfileForLevel(2);
  // The parts are the path's hash, the size in bytes, the modification time in milliseconds, the
  // version, then level, longest side and quality. A change to any of them gives a new name, so an
  // outdated thumbnail is not found under it.
  EXPECT_EQ(descriptor.thumbnailFileName(level2), hash + "_52114_1717171717000_v4_l2-s320-q78.jpg");
  EXPECT_EQ(descriptor.displayProxyPath("/c").string(), "/c/" + hash + "_52114_1717171717000_v4_display.jpg");
  EXPECT_EQ(descriptor.thumbnailJobKey(level2), hash + "_52114_1717171717000_v4_l2-s320-q78_thumb");
  // The identity holds the plain path and neither version nor profile, so it is the same for each
  // level of one source.
  EXPECT_EQ(descriptor.identityKey(), "/home/ada/Pictures/Lumarex/Trip/a.jpg|52114|1717171717000");
}

TEST(ThumbnailNames, HashIsSha1OfThePathBytes) {
  EXPECT_EQ(sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(ThumbnailNames, PartFilesKeepTheirExtensionAndAreRecognised) {
  const fs::path part = cachePartPathFor("/c/abc_1_2_v4_display.jpg");
  // Programs that choose the output format by extension can write straight to the part file.
  EXPECT_EQ(part.extension(), ".jpg");
  EXPECT_TRUE(part.filename().string().starts_with("abc_1_2_v4_display."));
  EXPECT_TRUE(isCachePart(part.filename().string()));
  EXPECT_FALSE(isCachePart("abc_1_2_v4_display.jpg"));
  // Two calls for one target differ, so two writers of the same thumbnail do not write into each
  // other's part.
  EXPECT_NE(cachePartPathFor("/c/x.jpg"), cachePartPathFor("/c/x.jpg"));
}

TEST(ThumbnailNames, ModificationTimeIsInWholeMilliseconds) {
  ScratchDir dir;
  const fs::path file = dir / "a.jpg";
  testing::writeBytes(file, "12345");
  // The last 999 microseconds are cut off, not rounded up: the result ends in 123, not 124.
  testing::setModifiedMicros(file, 1'717'171'717'123'999);
  const auto descriptor = CachedImageDescriptor::fromSource(file.string());
  ASSERT_TRUE(descriptor);
  EXPECT_EQ(descriptor->modifiedMillis, 1'717'171'717'123);
  EXPECT_EQ(descriptor->sizeBytes, 5);
  EXPECT_FALSE(CachedImageDescriptor::fromSource(dir.path().string()));
  EXPECT_FALSE(CachedImageDescriptor::fromSource((dir / "missing.jpg").string()));
}

struct SizeCase {
  const char* name;
  int width, height, side;
  // Empty when the input has no valid size, such as a width of 0.
  std::optional<ThumbnailSize> expected;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SizeCase; without it a failure would print the struct's raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.name;
}

class ThumbnailSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ThumbnailSizes, FitTheLongestSideWithoutEnlarging) {
  const auto& c = GetParam();
  EXPECT_EQ(thumbnailSizeFor(c.width, c.height, c.side), c.expected);
}

// The longest side becomes `side` and the other is scaled and rounded: 4000 x 3000 gives 3000 *
// 320 / 4000 = 240. The strip's width would be 0.1 and is raised to 1, and 640 x 3 gives 1.5,
// which rounds to 2.
INSTANTIATE_TEST_SUITE_P(Cases, ThumbnailSizes,
                         ::testing::Values(SizeCase{"landscape", 4000, 3000, 320, ThumbnailSize{320, 240}},
                                           SizeCase{"portrait", 3000, 4000, 320, ThumbnailSize{240, 320}},
                                           SizeCase{"small_kept", 100, 50, 320, ThumbnailSize{100, 50}},
                                           SizeCase{"strip", 1, 3000, 320, ThumbnailSize{1, 320}},
                                           SizeCase{"half_rounds_away", 640, 3, 320, ThumbnailSize{320, 2}},
                                           SizeCase{"square", 500, 500, 128, ThumbnailSize{128, 128}},
                                           SizeCase{"empty", 0, 10, 320, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ThumbnailNames, TileSidesNormaliseToEightSteps) {
  // A side goes up to the next step, so 97 becomes 128 and 300 becomes 320. Zero and negative
  // sides give 192, and anything above the largest step gives 512.
  const std::pair<int, int> cases[] = {{0, 192},   {-5, 192},  {1, 96},    {96, 96},   {97, 128},
                                       {300, 320}, {360, 384}, {512, 512}, {9000, 512}};
  for (auto [side, step] : cases) EXPECT_EQ(normalizeThumbnailLongestSide(side), step) << side;
}

// The worker against real JPEGs: shrink-on-load, orientation, exact sizes.
class ThumbnailWorker : public ::testing::Test {
 protected:
  // Builds the request from the source's own descriptor, so `source` must be an existing regular
  // file. The result is none when the worker makes no thumbnail.
  std::optional<fs::path> make(const fs::path& source, int level = 2) {
    const auto descriptor = CachedImageDescriptor::fromSource(source.string());
    const auto profile = thumbnailCacheProfileForLevel(level);
    return generateThumbnailFromPayload({
        .decodeSourcePath = source.string(),
        .cacheDirectoryPath = (dir_ / "cache").string(),
        .cacheFileName = descriptor->thumbnailFileName(profile),
        .sourceHash = descriptor->sourceHash,
        .sourceVersionPrefix = descriptor->sourceVersionPrefix(),
        .thumbnailVariantPrefix = descriptor->thumbnailVariantPrefix(profile),
        .longestSide = profile.longestSide,
        .jpegQuality = profile.jpegQuality,
    });
  }
  ScratchDir dir_;
};

TEST_F(ThumbnailWorker, WritesThePartRoundedSizeForEachShape) {
  struct Case {
    int width, height, orientation;
    std::pair<int, int> expected;
  };
  const Case cases[] = {{4000, 3000, 1, {320, 240}},
                        {1, 3000, 1, {1, 320}},
                        {100, 50, 1, {100, 50}},
                        // Stored 400 x 300, displayed turned: 240 x 320.
                        {400, 300, 6, {240, 320}}};
  int n = 0;
  for (const auto& c : cases) {
    // A separate source path for each case gives it a separate hash, so one case's thumbnail is
    // not an older variant of another's.
    const fs::path source = dir_ / ("s" + std::to_string(n++) + ".jpg");
    testing::writeJpeg(source, c.width, c.height, c.orientation);
    const auto made = make(source);
    ASSERT_TRUE(made) << source;
    EXPECT_EQ(testing::jpegSize(*made), c.expected) << c.width << "x" << c.height << " o" << c.orientation;
    // Thumbnails show private pictures, so the file and its folder are open to their owner only.
    EXPECT_EQ(testing::fileMode(*made), 0600);
  }
  EXPECT_EQ(testing::fileMode(dir_ / "cache"), 0700);
}

TEST_F(ThumbnailWorker, RefusesAPictureOverThePixelLimitByItsHeader) {
  const fs::path huge = dir_ / "huge.jpg";
  // 90 million pixels are refused and 80 million pass, which places the limit at 80 million or
  // more but below 90 million.
  testing::writeJpeg(huge, 10000, 9000);
  EXPECT_FALSE(make(huge));
  const fs::path limit = dir_ / "limit.jpg";
  testing::writeJpeg(limit, 10000, 8000);
  EXPECT_TRUE(make(limit));
}

TEST_F(ThumbnailWorker, ANewLevelReplacesTheOldThumbnailButKeepsProxyAndParts) {
  const fs::path source = dir_ / "a.jpg";
  testing::writeJpeg(source, 800, 600);
  const auto level2 = make(source, 2);
  ASSERT_TRUE(level2);
  const auto descriptor = CachedImageDescriptor::fromSource(source.string());
  const fs::path proxy = descriptor->displayProxyPath(dir_ / "cache");
  // The part belongs to the level 2 thumbnail that is about to be replaced, yet it has to survive,
  // since another writer could still be filling it.
  const fs::path part = cachePartPathFor(*level2);
  testing::writeBytes(proxy, "proxy");
  testing::writeBytes(part, "part");
  // An older version of the same path.
  const fs::path old = dir_ / "cache" / (descriptor->sourceHash + "_1_2_v4_l2-s320-q78.jpg");
  testing::writeBytes(old, "old");
  const auto level3 = make(source, 3);
  ASSERT_TRUE(level3);
  EXPECT_FALSE(fs::exists(*level2));
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(proxy));
  EXPECT_TRUE(fs::exists(part));
  // Level 3 has a longest side of 480, and 600 * 480 / 800 = 360.
  EXPECT_EQ(testing::jpegSize(*level3), (std::pair{480, 360}));
}

TEST_F(ThumbnailWorker, GivesNoneForVideosMissingAndBrokenFiles) {
  testing::writeBytes(dir_ / "clip.mp4", "not really");
  // The opening bytes are a JPEG's, so this fails in the decoder and not for an unknown signature.
  testing::writeBytes(dir_ / "broken.jpg", std::string("\xFF\xD8\xFF\xE0garbage", 11));
  EXPECT_FALSE(make(dir_ / "clip.mp4"));
  EXPECT_FALSE(make(dir_ / "broken.jpg"));
}

// Junk and cut-short files beside HEIF decodes on other threads: a file no
// loader of ours claims must fail on its own, without libvips handing it to
// loaders we never load with (their sniffers share libheif with our decoder).
TEST_F(ThumbnailWorker, JunkAndCutShortFilesFailBesideConcurrentHeifDecodes) {
  const std::string heic = testing::readBytes(fs::path(LUMAREX_MEDIA_FIXTURES) / "exif.heic");
  // With an empty fixture the cut file would be just another empty one and the decoding threads
  // would have nothing to decode.
  ASSERT_GT(heic.size(), 64u);
  const std::vector<std::pair<std::string, std::string>> junk = {
      {"junk.heic", "encoded bytes"},
      {"junk.jpg", "no picture"},
      {"junk.png", "not a picture at all"},
      {"empty.heic", ""},
      {"cut.heic", heic.substr(0, heic.size() / 2)},
      {"cut.jpg", std::string("\xFF\xD8\xFF\xE0 cut short", 14)},
      {"noname", std::string(4096, '\x7f')},
  };
  // The files are written before the first thread starts, so the threads only read them.
  for (const auto& [name, bytes] : junk) testing::writeBytes(dir_ / name, bytes);
  std::atomic<int> made{0};
  std::atomic<int> heifDecoded{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop changes it while the thread runs; the counters and
    // the file list are shared by reference and outlive the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        // Threads 0 and 2 work through the junk while 1 and 3 decode the intact picture, so both
        // kinds of work overlap.
        if (t % 2 == 0) {
          for (const auto& entry : junk)
            if (make(dir_ / entry.first)) ++made;
        } else {
          if (platformHeifDecoder().decode(heic).image) ++heifDecoded;
          if (decodeWithWorkerChain(heic).image) ++heifDecoded;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(made.load(), 0);
  // Two threads, two decodes a round, three rounds: 12. A lower count means that the junk
  // disturbed a good decode.
  EXPECT_EQ(heifDecoded.load(), 2 * 2 * 3);
}

// The trim, with modification times set on real files.
class ThumbnailTrim : public ::testing::Test {
 protected:
  // Writes a file whose modification time lies `age` before now_. The time is set after the write,
  // which would otherwise replace it with the current time.
  fs::path file(const std::string& name, std::chrono::seconds age, std::size_t size = 10) {
    const fs::path path = dir_ / name;
    testing::writeBytes(path, std::string(size, 'x'));
    testing::setModifiedMicros(path, testing::micros(now_ - age));
    return path;
  }
  ScratchDir dir_;
  // A fixed moment keeps the ages exact to the second, however long a test takes.
  const std::chrono::system_clock::time_point now_ = std::chrono::system_clock::time_point(1'800'000'000s);
};

TEST_F(ThumbnailTrim, PartFilesGoAfterAnHourOnly) {
  const auto young = file("a_1_2_v4_display.tok59.part.jpg", 59min);
  const auto old = file("a_1_2_v4_display.tok61.part.jpg", 61min);
  trimCacheDirectory(dir_.path(), now_);
  EXPECT_TRUE(fs::exists(young));
  EXPECT_FALSE(fs::exists(old));
  EXPECT_EQ(cacheDirectoryStatus(dir_.path()).fileCount, 1u);
}

TEST_F(ThumbnailTrim, ExpiryIsInclusiveAtThirtyDays) {
  // An age of exactly 30 days already counts as expired; one second less does not.
  const auto exact = file("a_l2.jpg", 30 * 24h);
  const auto younger = file("b_l2.jpg", 30 * 24h - 1s);
  const auto deleted = trimCacheDirectory(dir_.path(), now_);
  EXPECT_FALSE(fs::exists(exact));
  EXPECT_TRUE(fs::exists(younger));
  EXPECT_EQ(deleted, std::vector<fs::path>{exact});
}

TEST_F(ThumbnailTrim, BudgetsDropTheOldestOfTheirOwnKindOnly) {
  // The thumbnails are 7000 down to 1000 seconds old and the proxies 9000 down to 8940, so each
  // proxy is older than each thumbnail. With one shared budget t0 would stay and a second proxy
  // would go instead. One-byte files keep the total size small, so the number of files decides.
  for (int i = 0; i < 6001; ++i) file("t" + std::to_string(i) + "_l2.jpg", std::chrono::seconds(7000 - i), 1);
  for (int i = 0; i < 61; ++i) file("p" + std::to_string(i) + "_display.jpg", std::chrono::seconds(9000 - i), 1);
  const auto deleted = trimCacheDirectory(dir_.path(), now_);
  EXPECT_EQ(deleted.size(), 2u);
  EXPECT_FALSE(fs::exists(dir_ / "t0_l2.jpg"));
  EXPECT_FALSE(fs::exists(dir_ / "p0_display.jpg"));
  EXPECT_TRUE(fs::exists(dir_ / "t1_l2.jpg"));
  // 6000 thumbnails and 60 proxies remain, one fewer of each.
  EXPECT_EQ(cacheDirectoryStatus(dir_.path()).fileCount, 6060u);
  // At the budgets, nothing more goes.
  EXPECT_TRUE(trimCacheDirectory(dir_.path(), now_).empty());
}

TEST_F(ThumbnailTrim, AFileThatCannotBeDeletedStillCountsForTheWalk) {
  // The first entry vanished since the listing: its deletion fails, yet the
  // walk ends after two entries as if it had gone.
  std::vector<CachedThumbnailEntry> entries{
      {dir_ / "gone.jpg", 1, 100}, {file("b.jpg", 10s, 100), 2, 100}, {file("c.jpg", 5s, 100), 3, 100}};
  // Three files against a limit of one: gone.jpg brings the count to 2 and b.jpg to 1, where the
  // walk stops. If the failed deletion did not count, c.jpg would go as well. The 300 bytes are
  // within the byte limit.
  const auto deleted = enforceBudget(entries, {.files = 1, .bytes = 1000});
  // The list names what was really deleted, so gone.jpg is not in it.
  EXPECT_EQ(deleted, std::vector<fs::path>{dir_ / "b.jpg"});
  EXPECT_TRUE(fs::exists(dir_ / "c.jpg"));
}

TEST_F(ThumbnailTrim, StatusOfAMissingDirectoryIsEmpty) {
  EXPECT_EQ(cacheDirectoryStatus(dir_ / "nothing"), LocalImageThumbnailCacheStatus{});
  file("a.jpg", 1s, 7);
  file("b.x.part.jpg", 1s, 5);
  // Part files count too: 7 + 5 = 12 bytes in 2 files.
  EXPECT_EQ(cacheDirectoryStatus(dir_.path()), (LocalImageThumbnailCacheStatus{12, 2}));
}

TEST(ThumbnailCacheFiles, EmptyFilesAreNotUsableAndGo) {
  ScratchDir dir;
  testing::writeBytes(dir / "empty.jpg", "");
  testing::writeBytes(dir / "full.jpg", "x");
  // The check itself deletes an empty file, so a failed write does not block the name for good.
  EXPECT_FALSE(isUsableCacheFile(dir / "empty.jpg"));
  EXPECT_FALSE(fs::exists(dir / "empty.jpg"));
  EXPECT_TRUE(isUsableCacheFile(dir / "full.jpg"));
  EXPECT_FALSE(isUsableCacheFile(dir.path()));
}

}  // namespace
}  // namespace lumarex
