/*
 * Checks findSimilarMedia, which first groups exact copies by size and content hash, then groups
 * look-alikes by perceptual hash. Each test builds items, takes a search wired to the fixture's
 * real hash store and file access, plugs in a scripted or real source of perceptual hashes, and
 * runs it to completion. Groups, progress reports, the batches asked for and the stored records
 * are then compared. Many tests search twice over the same store, since what the first run stored
 * decides what the second still asks for.
 */
#include "services/intelligence/similar_media_coordinator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/programs.hpp"
#include "fakes/fake_thumbnail_cache.hpp"
#include "repositories/media_hash_repository.hpp"
#include "services/sync/local_sync_file_access.hpp"
#include "services/worker/killable_worker.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

// The starting point for scripted hashes: flipping bits of it sets an exact distance, so kBase ^ 1
// is one bit away.
constexpr std::uint64_t kBase = 0x0f0f0f0f0f0f0f0fULL;

// Real boxes and real files in a folder of the test's own.
class SimilarMediaSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumarex-similar-XXXXXX";
    dir_ = mkdtemp(pattern);
    fs::create_directories(dir_ / "support");
    fs::create_directories(dir_ / "library");
    // The store opens its box through this opener, so the root must be set before a test first
    // reads or writes a record.
    opener_.rootAt(dir_ / "support");
  }
  void TearDown() override { fs::remove_all(dir_); }

  AlbumMediaItem file(const std::string& name, const std::string& bytes) {
    const auto path = dir_ / "library" / name;
    std::ofstream(path, std::ios::binary) << bytes;
    // The size is taken from the bytes written, so two files with equal content become candidates
    // for the exact stage.
    return listing(name, static_cast<std::int64_t>(bytes.size()));
  }
  // An item whose file is not there: its size is its own, so the exact
  // stage never opens it.
  AlbumMediaItem listing(const std::string& name, std::int64_t size) {
    AlbumMediaItem item;
    item.albumId = "al";
    item.relativePath = name;
    item.id = "al::" + name;
    item.path = (dir_ / "library" / name).string();
    item.sizeBytes = size;
    return item;
  }
  fs::path magick(const std::string& name, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "convert");
    arguments.push_back((dir_ / "library" / name).string());
    const auto result = programs::run({.argv = arguments, .deadline = std::chrono::seconds(60)});
    EXPECT_TRUE(result.succeeded()) << result.err;
    return dir_ / "library" / name;
  }
  std::uintmax_t boxBytes() const {
    std::uintmax_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / "support")) {
      // Matching by prefix counts any file whose name begins with the box name. The sum is 0 when
      // there is none.
      if (entry.is_regular_file() && entry.path().filename().string().starts_with(MediaHashRepository::kBoxName)) {
        total += entry.file_size();
      }
    }
    return total;
  }
  static std::vector<std::vector<std::string>> idsOf(const std::vector<SimilarMediaGroup>& groups) {
    std::vector<std::vector<std::string>> out;
    for (const auto& group : groups) {
      // Makes a list of one string, the mark of the group's kind, and the ids follow it in group
      // order: "=" for exact copies, "~" for look-alikes.
      auto& ids = out.emplace_back(1, group.kind == SimilarityKind::identical ? "=" : "~");
      for (const auto& i : group.items) ids.push_back(i.id);
    }
    return out;
  }
  // A search with the real content hashes, the store and the progress kept.
  SimilarMediaSearch search() {
    // No source of perceptual hashes is set here; a test that wants look-alikes adds one. The
    // callbacks and the store pointer refer to this fixture, so the search must not outlive it.
    SimilarMediaSearch s;
    s.quickHash = [this](std::string path) { return files_.quickHashHex(std::move(path)); };
    s.fullHash = [this](std::string path) { return files_.sha256Hex(std::move(path)); };
    s.hashes = &hashes_;
    s.onProgress = [this](const SimilarMediaProgress& p) { progress.push_back(p); };
    return s;
  }
  // A batch source answering from `hashOf` by path (a missing path is
  // transient), recording every batch.
  BatchHashSource scripted(std::map<std::string, PerceptualHashOutcome> hashOf) {
    // The coroutine reads hashOf from the closure, so the search holding it must live until the
    // task ends; paths is taken by value and lives in the coroutine itself.
    return [this, hashOf](std::vector<std::string> paths) -> Task<std::vector<PerceptualHashOutcome>> {
      batches.push_back(paths);
      std::vector<PerceptualHashOutcome> out;
      for (const auto& path : paths) {
        const auto it = hashOf.find(path);
        out.push_back(it == hashOf.end() ? PerceptualHashOutcome{true, std::nullopt} : it->second);
      }
      co_return out;
    };
  }
  // Items without a record are missing from the map, so its size is the number of records found.
  std::map<std::string, MediaHashRecord> stored(const std::vector<AlbumMediaItem>& items) {
    return runUntilComplete(hashes_.readAll(items));
  }

  fs::path dir_;
  // The lock, the opener and the store are each built from the one before, so this order of
  // declaration matters.
  AppInstanceLock lock_;
  AppBoxOpener opener_{lock_};
  MediaHashRepository hashes_{opener_};
  IoLocalSyncFileAccess files_;
  std::vector<SimilarMediaProgress> progress;
  std::vector<std::vector<std::string>> batches;
};

TEST_F(SimilarMediaSearchTest, ASecondSearchReusesEveryStoredHash) {
  // A picture, a smaller re-encoded copy of it, and another picture; the
  // thumbnails are the files themselves, hashed by the real worker.
  const auto a = magick("a.jpg", {"-seed", "3", "-size", "320x240", "plasma:"});
  const auto b = dir_ / "library" / "b.jpg";
  ASSERT_TRUE(
      programs::run({.argv = {"convert", a.string(), "-resize", "200x150", "-quality", "60", b.string()}}).succeeded());
  magick("c.jpg", {"-seed", "4", "-size", "320x240", "plasma:fractal"});
  std::vector<AlbumMediaItem> items;
  testing::FakeThumbnailCache cache;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
    // The true size on disk goes into the item, as a real listing would have it.
    items.push_back(listing(name, static_cast<std::int64_t>(fs::file_size(dir_ / "library" / name))));
    cache.answerThumbnail(items.back().path, items.back().path);
  }
  KillableWorker worker{fs::path(LUMAREX_WORKER_PATH)};
  PerceptualHashSource source{cache, worker};
  auto s = search();
  // Refers to the local source, which is declared before the search and so outlives it.
  s.perceptualHashBatch = [&source](std::vector<std::string> paths) {
    return source.hashBatchFromThumbnails(std::move(paths));
  };

  const auto first = runUntilComplete(findSimilarMedia(items, s));
  EXPECT_EQ(idsOf(first), (std::vector<std::vector<std::string>>{{"~", "al::a.jpg", "al::b.jpg"}}));
  EXPECT_EQ(cache.hashingRequests.size(), 3u);
  EXPECT_EQ(progress.back(), (SimilarMediaProgress{SimilarSearchPhase::grouping, 3, 3}));
  // A loop over an empty map would pass unseen, but the second search below would then have to ask
  // for the thumbnails again.
  for (const auto& [key, record] : stored(items)) {
    // The records made by a search carry no pixel size.
    EXPECT_TRUE(record.hash && !record.width && !record.height) << key;
  }

  // Taken after the first search, so that an unchanged total shows the second one wrote nothing
  // that made the box grow.
  const auto bytes = boxBytes();
  cache.hashingRequests.clear();
  progress.clear();
  const auto second = runUntilComplete(findSimilarMedia(items, s));
  EXPECT_EQ(idsOf(second), idsOf(first));
  EXPECT_TRUE(cache.hashingRequests.empty());
  EXPECT_EQ(boxBytes(), bytes);
  // The exact stage keeps no results in the store and may report again; what is compared here is
  // the hashing and grouping that follow. Hashes found in the store still count as progress, one
  // report for each file.
  std::erase_if(progress, [](const SimilarMediaProgress& p) { return p.phase == SimilarSearchPhase::exact; });
  EXPECT_EQ(progress, (std::vector<SimilarMediaProgress>{{SimilarSearchPhase::hashing, 1, 3},
                                                         {SimilarSearchPhase::hashing, 2, 3},
                                                         {SimilarSearchPhase::hashing, 3, 3},
                                                         {SimilarSearchPhase::grouping, 0, 3},
                                                         {SimilarSearchPhase::grouping, 3, 3}}));

  // Thumbnails of another level hash differently: the store starts over, once.
  s.thumbnailLevel = 4;
  runUntilComplete(findSimilarMedia(items, s));
  // The requests were last cleared before the second search, so 3 means that each file was asked
  // for again. The same 3 after the next run means none was added.
  EXPECT_EQ(cache.hashingRequests.size(), 3u);
  runUntilComplete(findSimilarMedia(items, s));
  EXPECT_EQ(cache.hashingRequests.size(), 3u);
}

// One file of each outcome: a hash, a final failure, and a transient failure, which later.jpg gets
// because the script doesn't know its path.
TEST_F(SimilarMediaSearchTest, OnlyWhatIsFinalIsStored) {
  const auto good = listing("good.jpg", 11);
  const auto bad = listing("bad.jpg", 12);
  const auto later = listing("later.jpg", 13);
  auto s = search();
  s.perceptualHashBatch =
      scripted({{good.path, {false, PerceptualHash::fromBits(kBase)}}, {bad.path, {false, std::nullopt}}});
  runUntilComplete(findSimilarMedia({good, bad, later}, s));
  // The final failure is stored as an empty record. That the record exists is what keeps the file
  // from being asked for again.
  EXPECT_EQ(stored({good, bad, later}),
            (std::map<std::string, MediaHashRecord>{
                {MediaHashRepository::keyFor(good), {PerceptualHash::fromBits(kBase), {}, {}}},
                {MediaHashRepository::keyFor(bad), {}}}));
  // Only the transient one is asked again.
  batches.clear();
  runUntilComplete(findSimilarMedia({good, bad, later}, s));
  EXPECT_EQ(batches, (std::vector<std::vector<std::string>>{{later.path}}));

  // A batch that failed as a whole stores nothing.
  const auto fresh = listing("fresh.jpg", 14);
  // With an empty script each path comes back transient.
  s.perceptualHashBatch = scripted({});
  runUntilComplete(findSimilarMedia({fresh}, s));
  EXPECT_TRUE(stored({fresh}).empty());
}

TEST_F(SimilarMediaSearchTest, TheSingleSourceSettlesEachFile) {
  const auto good = listing("good.jpg", 11);
  const auto bad = listing("bad.jpg", 12);
  const auto later = listing("later.jpg", 13);
  auto s = search();
  std::vector<std::string> asked;
  // Used here because no batch source is set. A throw stands for the transient outcome and a null
  // for the final one.
  s.perceptualHash = [&](std::string path) -> Task<std::optional<PerceptualHash>> {
    asked.push_back(path);
    if (path == later.path) throw TransientHashFailure("thumbnail unreadable");
    co_return path == good.path ? std::optional(PerceptualHash::fromBits(kBase)) : std::nullopt;
  };
  runUntilComplete(findSimilarMedia({good, bad, later}, s));
  EXPECT_EQ(asked, (std::vector<std::string>{good.path, bad.path, later.path}));
  // The hash and the final failure are stored; the file whose source threw is not, and the search
  // still goes on to its end.
  EXPECT_EQ(stored({good, bad, later}).size(), 2u);
  EXPECT_EQ(progress.size(), 5u);  // a hashing report per file, two for grouping
}

// There are 131 items, and copy2.jpg is left out of the hashing because copy1.jpg stands for it.
// That leaves 130: a first batch of 64, then 66 more in the second search.
TEST_F(SimilarMediaSearchTest, HashesInBatchesOfSixtyFourAndStopsBetweenThem) {
  // Two real copies, and 130 pictures of their own sizes.
  const auto copy1 = file("copy1.jpg", std::string(500, 'c'));
  const auto copy2 = file("copy2.jpg", std::string(500, 'c'));
  std::vector<AlbumMediaItem> items = {copy1, copy2};
  std::map<std::string, PerceptualHashOutcome> hashOf;
  for (int i = 0; i < 129; ++i) {
    items.push_back(listing("p" + std::to_string(i) + ".jpg", 1000 + i));
    // Flips 8 neighbouring bits of kBase. The shift stays at 55 or less, so none falls off the
    // top, and shifts next to each other differ by 2 bits, which gives the last step look-alikes
    // to group.
    hashOf[items.back().path] = {false, PerceptualHash::fromBits(kBase ^ (std::uint64_t{0xff} << (i % 56)))};
  }
  // Half of its 64 bits differ from kBase, which keeps the copy out of the look-alike groups.
  // copy2.jpg gets no entry, since it must not be asked for.
  hashOf[copy1.path] = {false, PerceptualHash::fromBits(0x3c3c3c3c3c3c3c3cULL)};
  auto s = search();
  s.perceptualHashBatch = scripted(hashOf);

  // Stopped once the first batch was hashed: its records are stored, and only
  // the identical group comes back.
  s.isCancelled = [this] { return !batches.empty(); };
  auto groups = runUntilComplete(findSimilarMedia(items, s));
  EXPECT_EQ(idsOf(groups), (std::vector<std::vector<std::string>>{{"=", "al::copy1.jpg", "al::copy2.jpg"}}));
  ASSERT_EQ(batches.size(), 1u);
  // The finished batch was written before the search stopped, so the next search doesn't have to
  // hash it again.
  EXPECT_EQ(stored(items).size(), 64u);

  // Run to its end, the other 66 are hashed: the copy that would go is not.
  batches.clear();
  s.isCancelled = [] { return false; };
  groups = runUntilComplete(findSimilarMedia(items, s));
  std::vector<std::size_t> sizes;
  for (const auto& batch : batches) sizes.push_back(batch.size());
  // The 64 stored records are read back, and the 66 others split into a full batch and a rest of
  // 2.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{64, 2}));
  for (const auto& batch : batches) EXPECT_EQ(std::count(batch.begin(), batch.end(), copy2.path), 0);
  EXPECT_EQ(stored(items).size(), 130u);
  ASSERT_GE(groups.size(), 2u);
  EXPECT_EQ(groups[0].kind, SimilarityKind::identical);
  // Exact groups come before look-alike groups, so after the single exact group the rest must be
  // near ones.
  for (std::size_t i = 1; i < groups.size(); ++i) EXPECT_EQ(groups[i].kind, SimilarityKind::nearIdentical);
}

// Here a.jpg is what stays of the exact pair and also the smaller look-alike of c.jpg. With both
// groups shown, b.jpg could go in favour of a.jpg and a.jpg in favour of c.jpg, so the near group
// is dropped.
TEST_F(SimilarMediaSearchTest, AnExactKeeperIsNeverOfferedAsALookAlike) {
  const auto a = file("a.jpg", std::string(100, 'a'));
  const auto b = file("b.jpg", std::string(100, 'a'));
  const auto c = listing("c.jpg", 5000);  // larger: the keeper of its near group
  auto s = search();
  s.perceptualHashBatch = scripted({{a.path, {false, PerceptualHash::fromBits(kBase)}},
                                    {b.path, {false, PerceptualHash::fromBits(kBase)}},
                                    {c.path, {false, PerceptualHash::fromBits(kBase ^ 1)}}});
  const auto groups = runUntilComplete(findSimilarMedia({a, b, c}, s));
  EXPECT_EQ(idsOf(groups), (std::vector<std::vector<std::string>>{{"=", "al::a.jpg", "al::b.jpg"}}));
  // The look-alike stage did see a.jpg and c.jpg, one bit apart, so the missing group is a
  // decision and not a lack of hashes.
  EXPECT_EQ(batches, (std::vector<std::vector<std::string>>{{a.path, c.path}}));
}

TEST_F(SimilarMediaSearchTest, WithoutAHashSourceOnlyCopiesAreFound) {
  const auto a = file("a.jpg", std::string(100, 'a'));
  const auto b = file("b.jpg", std::string(100, 'a'));
  auto s = search();
  const auto groups = runUntilComplete(findSimilarMedia({a, b, listing("c.jpg", 7)}, s));
  EXPECT_EQ(idsOf(groups), (std::vector<std::vector<std::string>>{{"=", "al::a.jpg", "al::b.jpg"}}));
  // The total is 2, not 3: c.jpg shares its size with no other item and is never a candidate. No
  // hashing or grouping reports follow.
  EXPECT_EQ(progress,
            (std::vector<SimilarMediaProgress>{{SimilarSearchPhase::exact, 1, 2}, {SimilarSearchPhase::exact, 2, 2}}));
  // Without a source the store isn't written to, so there are no box bytes on disk.
  EXPECT_EQ(boxBytes(), 0u);
}

TEST_F(SimilarMediaSearchTest, StoredPixelSizesKeepDifferentShapesApart) {
  // The search itself stores 0x0; a size already stored is still honoured.
  const auto wide = listing("wide.jpg", 10);
  const auto tall = listing("tall.jpg", 11);
  auto s = search();
  // Must come before the records are written and must use the search's own level, because a change
  // of level empties the store.
  runUntilComplete(hashes_.useThumbnailLevel(s.thumbnailLevel));
  // The hashes are one bit apart, so the stored sizes, 4000x3000 against 3000x4000, are what keeps
  // the two from being grouped.
  runUntilComplete(
      hashes_.writeAll({{MediaHashRepository::keyFor(wide), {PerceptualHash::fromBits(kBase), 4000, 3000}},
                        {MediaHashRepository::keyFor(tall), {PerceptualHash::fromBits(kBase ^ 1), 3000, 4000}}}));
  s.perceptualHashBatch = scripted({});
  EXPECT_TRUE(runUntilComplete(findSimilarMedia({wide, tall}, s)).empty());
  // No batch was asked for, so both hashes came from the store and the empty result isn't due to
  // failed hashing.
  EXPECT_TRUE(batches.empty());
}

}  // namespace
}  // namespace lumarex
