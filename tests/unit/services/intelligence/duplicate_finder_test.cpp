/*
 * Drives the duplicate search over real files and checks the groups, their order, the skips and
 * the work done on the way. Non-empty files that share a size go through the quick hash, and those
 * whose quick hashes agree are read whole before they form a group. The fixture's find wraps both
 * hashes to record the paths they are given, so a test can tell how far each file got. The
 * recorded paths and the progress add up over several calls of find in one test unless the test
 * clears them.
 */
#include "services/intelligence/duplicate_finder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "core/async.hpp"
#include "services/intelligence/same_file.hpp"
#include "services/sync/local_sync_file_access.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

// Real files in a folder of the test's own; the real content hashes, with
// every call recorded.
class DuplicateFinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumarex-duplicates-XXXXXX";
    dir_ = mkdtemp(pattern);
    // The library is a folder below dir_ and not dir_ itself, which leaves room for files outside
    // it, as the test with outside.jpg needs.
    fs::create_directories(dir_ / "library");
  }
  // remove_all deletes a symbolic link itself and does not follow it, so link loops and linked
  // folders are no obstacle here.
  void TearDown() override { fs::remove_all(dir_); }

  // A file below the library of `size` bytes, every byte `fill`.
  fs::path write(const std::string& relative, std::size_t size, char fill) {
    return writeBytes(relative, std::string(size, fill));
  }
  fs::path writeBytes(const std::string& relative, const std::string& bytes) {
    const auto path = dir_ / "library" / relative;
    // Lets a test name a file in a subfolder, such as sub/c.jpg, without making the folder first.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The listing the library would give the file (its size as read).
  AlbumMediaItem item(const std::string& relative, const std::string& album = "al") {
    AlbumMediaItem item;
    item.albumId = album;
    item.relativePath = relative;
    // The tests compare these ids: sub/c.jpg in album al becomes al::sub/c.jpg.
    item.id = album + "::" + relative;
    item.path = (dir_ / "library" / relative).string();
    item.fileName = fs::path(relative).filename().string();
    // With an error_code the size query reports a failure instead of throwing. A link loop cannot
    // be resolved, so it is listed with size 0 and its test sets the size by hand.
    std::error_code error;
    const auto size = fs::file_size(item.path, error);
    item.sizeBytes = error ? 0 : static_cast<std::int64_t>(size);
    return item;
  }

  std::vector<DuplicateGroup> find(
      std::vector<AlbumMediaItem> items, IsCancelled cancelled = [] { return false; }) {
    // runUntilComplete waits for the whole search, so the records are final once find returns.
    return runUntilComplete(findDuplicates(
        std::move(items),
        [this](std::string path) -> Task<std::optional<std::string>> {
          // Recorded before the hash is awaited, so a file counts as soon as its hashing begins,
          // even if the hash then fails. The path is a by-value parameter and thus lives on in the
          // coroutine across the wait.
          quickCalls.push_back(path);
          co_return co_await files_.quickHashHex(path);
        },
        [this](std::string path) -> Task<std::optional<std::string>> {
          fullCalls.push_back(path);
          co_return co_await files_.sha256Hex(path);
        },
        std::move(cancelled), [this](int done, int total) { progress.emplace_back(done, total); }, &skips));
  }

  static std::vector<std::string> ids(const DuplicateGroup& group) {
    std::vector<std::string> out;
    for (const auto& item : group.items) out.push_back(item.id);
    return out;
  }

  fs::path dir_;
  IoLocalSyncFileAccess files_;
  std::vector<std::string> quickCalls;
  std::vector<std::string> fullCalls;
  std::vector<std::pair<int, int>> progress;
  DuplicateSkips skips;
};

TEST_F(DuplicateFinderTest, NothingToCompareGivesNoGroupsAndNoProgress) {
  EXPECT_TRUE(find({}).empty());
  // Sizes 10, 11 and 12 leave each file alone with its size, so equal content at the start of the
  // files does not matter.
  write("a.jpg", 10, 'a');
  write("b.jpg", 11, 'a');
  write("c.jpg", 12, 'a');
  EXPECT_TRUE(find({item("a.jpg"), item("b.jpg"), item("c.jpg")}).empty());
  EXPECT_TRUE(progress.empty());
  // Files of a unique size are never opened.
  EXPECT_TRUE(quickCalls.empty());
}

TEST_F(DuplicateFinderTest, ThreeCopiesKeepTheFavouriteFirst) {
  for (const char* name : {"a.jpg", "b.jpg", "sub/c.jpg"}) write(name, 1000, 'x');
  // The same size but other content: it takes part in the quick hashing, which is why the progress
  // counts to 4, and drops out there.
  write("other.jpg", 1000, 'y');
  auto favourite = item("sub/c.jpg");
  favourite.isFavorite = true;
  const auto groups = find({item("a.jpg"), item("b.jpg"), favourite, item("other.jpg")});
  ASSERT_EQ(groups.size(), 1u);
  // The favourite leads although it was listed third and has the longest path. The other two tie
  // in path length and keep a before b.
  EXPECT_EQ(ids(groups[0]), (std::vector<std::string>{"al::sub/c.jpg", "al::a.jpg", "al::b.jpg"}));
  // Of three copies of 1000 bytes one is kept, so 2 * 1000 can be freed.
  EXPECT_EQ(groups[0].reclaimableBytes(), 2000);
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
  // The odd one out is never read whole.
  EXPECT_EQ(fullCalls.size(), 3u);
}

TEST_F(DuplicateFinderTest, TheEarliestCaptureDateElseTheShortestPathIsKept) {
  write("long-name.jpg", 100, 'x');
  write("b.jpg", 100, 'x');
  auto newer = item("b.jpg");
  newer.takenAt = localtime::Moment(std::chrono::microseconds(1556668800000000));  // 2019-05-01
  auto older = item("long-name.jpg");
  older.takenAt = localtime::Moment(std::chrono::microseconds(1514764800000000));  // 2018-01-01
  // long-name.jpg has the longer path and stands second in the list, so only its earlier date can
  // put it first.
  auto groups = find({newer, older});
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(ids(groups[0]), (std::vector<std::string>{"al::long-name.jpg", "al::b.jpg"}));

  // These fresh listings set no capture date, so the path decides: b.jpg has 5 characters,
  // long-name.jpg 13.
  groups = find({item("long-name.jpg"), item("b.jpg")});
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(ids(groups[0]), (std::vector<std::string>{"al::b.jpg", "al::long-name.jpg"}));
}

TEST_F(DuplicateFinderTest, EqualHeadAndTailWithADifferentMiddleAreNoCopies) {
  std::string bytes(600 * 1024, 'h');
  writeBytes("a.bin", bytes);
  // The changed byte sits at 300 KiB of 600, as far from both ends as it can be, so a hash of head
  // and tail misses it.
  bytes[300 * 1024] = 'm';
  writeBytes("b.bin", bytes);
  EXPECT_TRUE(find({item("a.bin"), item("b.bin")}).empty());
  // The quick hashes agreed, so both were read whole.
  EXPECT_EQ(fullCalls.size(), 2u);
}

TEST_F(DuplicateFinderTest, EmptyFilesAreNeverReported) {
  write("a.jpg", 0, 'x');
  write("b.jpg", 0, 'x');
  write("c.jpg", 0, 'x');
  EXPECT_TRUE(find({item("a.jpg"), item("b.jpg"), item("c.jpg")}).empty());
  EXPECT_TRUE(quickCalls.empty());
  // The counters not named here are zero, so the comparison also shows that nothing was skipped
  // for another reason.
  EXPECT_EQ(skips, (DuplicateSkips{.emptyFiles = 3}));
}

TEST_F(DuplicateFinderTest, AFifoOrALinkLoopNeverHoldsTheSearch) {
  write("a.jpg", 50, 'x');
  write("b.jpg", 50, 'x');
  const auto fifo = dir_ / "library" / "pipe.jpg";
  // Opening a pipe for reading blocks until a writer comes, and none does here. A search that
  // simply opened it would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Each link points at the other, so following them ends in an error and not at a file.
  fs::create_symlink("loop2.jpg", dir_ / "library" / "loop1.jpg");
  fs::create_symlink("loop1.jpg", dir_ / "library" / "loop2.jpg");
  auto pipe = item("pipe.jpg");
  // Given the size of the real files: left at 0, the listing would count as empty and not reach
  // the comparison this test is about.
  pipe.sizeBytes = 50;
  auto loop = item("loop1.jpg");
  loop.sizeBytes = 50;
  const auto groups = find({item("a.jpg"), pipe, loop, item("b.jpg")});
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(ids(groups[0]), (std::vector<std::string>{"al::a.jpg", "al::b.jpg"}));
  // The pipe is counted as unreadable and the loop as a symbolic link, each once.
  EXPECT_EQ(skips, (DuplicateSkips{.unreadableFiles = 1, .symbolicLinks = 1}));
}

TEST_F(DuplicateFinderTest, OneFileListedTwiceIsOneFile) {
  write("real/x.jpg", 100, 'x');
  // The same folder reached through a link, and the same item twice.
  fs::create_directory_symlink(dir_ / "library" / "real", dir_ / "library" / "linked-folder");
  const auto direct = item("real/x.jpg", "al");
  // item() looks for x.jpg directly below the library, where there is none, so path and size are
  // set by hand below.
  auto linked = item("x.jpg", "linked");
  linked.path = (dir_ / "library" / "linked-folder" / "x.jpg").string();
  linked.sizeBytes = 100;

  const auto collapsed = collapseSameFileListings({direct, linked, direct});
  ASSERT_EQ(collapsed.size(), 1u);
  // The shorter relative path stands for the file.
  EXPECT_EQ(collapsed[0].id, "linked::x.jpg");
  // The three listings come down to one file before sizes are compared, so no size is shared and
  // nothing is hashed.
  EXPECT_TRUE(find({direct, linked, direct}).empty());
  EXPECT_TRUE(quickCalls.empty());
}

TEST_F(DuplicateFinderTest, HardLinksAndFileLinksNeverGroupWithTheirTarget) {
  write("original.jpg", 100, 'x');
  // A hard link is a second name for the same data. Deleting one name frees nothing while the
  // other remains, so the two are no duplicates of each other.
  fs::create_hard_link(dir_ / "library" / "original.jpg", dir_ / "library" / "hard.jpg");
  fs::create_symlink(dir_ / "library" / "original.jpg", dir_ / "library" / "s.jpg");
  const auto collapsed = collapseSameFileListings({item("s.jpg"), item("original.jpg"), item("hard.jpg")});
  // The file link has the shortest relative path, but the real file stands
  // for it; of the two real names the shorter one stays.
  ASSERT_EQ(collapsed.size(), 1u);
  // hard.jpg has 8 characters against 12 for original.jpg.
  EXPECT_EQ(collapsed[0].id, "al::hard.jpg");
  EXPECT_TRUE(find({item("s.jpg"), item("original.jpg"), item("hard.jpg")}).empty());
  // A hard link still counts as a real file for removal; only the symbolic link is refused.
  EXPECT_TRUE(safeToRemove(item("hard.jpg")));
  EXPECT_FALSE(safeToRemove(item("s.jpg")));
}

TEST_F(DuplicateFinderTest, ALinkToACopyOutsideTheLibraryIsNeitherKeptNorOffered) {
  // The only real copy inside the library, and a link to an identical copy
  // outside it that would otherwise win the keeper order (favourite, earlier
  // date, shorter path).
  write("zz/inside-copy.jpg", 100, 'x');
  std::ofstream(dir_ / "outside.jpg", std::ios::binary) << std::string(100, 'x');
  fs::create_symlink(dir_ / "outside.jpg", dir_ / "library" / "a.jpg");
  auto link = item("a.jpg");
  link.isFavorite = true;
  EXPECT_TRUE(find({item("zz/inside-copy.jpg"), link}).empty());
  // Read before the next search, which is handed the same skips object.
  EXPECT_EQ(skips.symbolicLinks, 1);

  // With a second real copy the two real files form the group.
  write("zz/second.jpg", 100, 'x');
  const auto groups = find({item("zz/inside-copy.jpg"), link, item("zz/second.jpg")});
  ASSERT_EQ(groups.size(), 1u);
  // zz/second.jpg was listed last but has the shorter path, 13 characters against 18, and so
  // becomes the keeper.
  EXPECT_EQ(ids(groups[0]), (std::vector<std::string>{"al::zz/second.jpg", "al::zz/inside-copy.jpg"}));
}

TEST_F(DuplicateFinderTest, GroupsComeByReclaimableBytesEqualOnesAsFound) {
  const std::vector<std::pair<const char*, std::size_t>> files = {
      {"three-a", 3000}, {"three-b", 3000}, {"ten-a", 10000}, {"ten-b", 10000}, {"one-a", 1000}, {"one-b", 1000},
      {"two-a", 2000},   {"two-b", 2000},   {"half-a", 999},  {"half-b", 999},  {"half-c", 999}};
  std::vector<AlbumMediaItem> items;
  for (const auto& [name, size] : files) {
    // The second letter of the name fills the file, h for three-a and three-b, so files of one
    // size are true copies.
    write(name, size, name[1]);
    items.push_back(item(name));
  }
  const auto groups = find(items);
  std::vector<std::int64_t> reclaimable;
  std::vector<std::string> keepers;
  for (const auto& group : groups) {
    reclaimable.push_back(group.reclaimableBytes());
    keepers.push_back(group.items.front().id);
  }
  // The three files of 999 bytes free 2 * 999 = 1998, which puts them above the pair of 1000
  // although each file is smaller. The order follows what is freed, not the size of a file.
  EXPECT_EQ(reclaimable, (std::vector<std::int64_t>{10000, 3000, 2000, 1998, 1000}));
  EXPECT_EQ(keepers, (std::vector<std::string>{"al::ten-a", "al::three-a", "al::two-a", "al::half-a", "al::one-a"}));
}

TEST_F(DuplicateFinderTest, EqualReclaimableBytesKeepTheOrderFound) {
  write("pair-a", 2000, 'p');
  write("pair-b", 2000, 'p');
  write("trio-a", 1000, 't');
  write("trio-b", 1000, 't');
  write("trio-c", 1000, 't');
  // The pair frees 2000 bytes and the trio 2 * 1000, a tie. Running both orders shows that neither
  // the file size nor the number of copies breaks it, only the place in the list.
  for (const bool trioFirst : {false, true}) {
    auto items = std::vector<AlbumMediaItem>{item("pair-a"), item("pair-b")};
    const auto trio = std::vector<AlbumMediaItem>{item("trio-a"), item("trio-b"), item("trio-c")};
    items.insert(trioFirst ? items.begin() : items.end(), trio.begin(), trio.end());
    const auto groups = find(items);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].items.front().id, trioFirst ? "al::trio-a" : "al::pair-a");
  }
}

TEST_F(DuplicateFinderTest, QuickHashesRunAFewAheadYetAnswerInOrder) {
  // Three buckets: a pair of copies, a pair that differs, a pair of copies.
  std::vector<AlbumMediaItem> items;
  for (const auto& [name, size, fill] : std::vector<std::tuple<std::string, std::size_t, char>>{{"a1", 100, 'a'},
                                                                                                {"a2", 100, 'a'},
                                                                                                {"b1", 200, 'b'},
                                                                                                {"b2", 200, 'c'},
                                                                                                {"d1", 300, 'd'},
                                                                                                {"d2", 300, 'd'}}) {
    write(name, size, fill);
    items.push_back(item(name));
  }
  // running counts the quick hashes under way, most keeps the highest such count, and started
  // numbers them, so the wait shrinks from 12 turns for the first to 2 for the sixth.
  int running = 0;
  int most = 0;
  int started = 0;
  std::string failing;
  const auto search = [&] {
    // Both searches share these counters, so each starts afresh; otherwise the second would report
    // the progress of the first and compute its waits from 6 on.
    progress.clear();
    started = 0;
    return runUntilComplete(findDuplicates(
        items,
        [&](std::string path) -> Task<std::optional<std::string>> {
          most = std::max(most, ++running);
          // Of those running at once, the later ones answer first.
          for (int turn = 12 - 2 * started++; turn > 0; --turn) co_await yieldToLoop();
          quickCalls.push_back(path);
          --running;
          // The failure comes after the count was lowered, so a failed hash is not taken for one
          // still under way.
          if (!failing.empty() && path.ends_with(failing)) throw std::runtime_error("disk gone");
          co_return co_await files_.quickHashHex(path);
        },
        [this](std::string path) { return files_.sha256Hex(std::move(path)); }, [] { return false; },
        [this](int done, int total) { progress.emplace_back(done, total); }));
  };
  const auto groups = search();
  ASSERT_EQ(groups.size(), 2u);
  // The d pair frees 300 bytes and the a pair 100, so d leads although it was listed last. b1 and
  // b2 share a size but not their content.
  EXPECT_EQ(ids(groups[0]), (std::vector<std::string>{"al::d1", "al::d2"}));
  EXPECT_EQ(ids(groups[1]), (std::vector<std::string>{"al::a1", "al::a2"}));
  EXPECT_GT(most, 1);
  // Above 1 shows that hashes overlap, and with six files to hash a peak of at most 4 shows that
  // the overlap is bounded.
  EXPECT_LE(most, 4);
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}}));

  // A throw ends the search with it, once the answers before it are taken.
  failing = "b2";
  quickCalls.clear();
  EXPECT_THROW(search(), std::runtime_error);
  // b2 is the fourth file, so a1, a2 and b1 are still reported and nothing after them is, even if
  // a later hash had already finished.
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 6}, {2, 6}, {3, 6}}));
}

TEST_F(DuplicateFinderTest, AStopReturnsOnlyTheGroupsComplete) {
  write("a1", 100, 'a');
  write("a2", 100, 'a');
  write("b1", 200, 'b');
  write("b2", 200, 'b');
  const std::vector<AlbumMediaItem> items = {item("a1"), item("a2"), item("b1"), item("b2")};

  // Stop is asked for from the start, so the search must check before its first hash and not only
  // between files.
  EXPECT_TRUE(find(items, [] { return true; }).empty());
  EXPECT_TRUE(quickCalls.empty());
  EXPECT_TRUE(progress.empty());

  // Asked to stop once the whole-file hashing of the second bucket began.
  const auto groups = find(items, [this] { return !fullCalls.empty() && fullCalls.back().ends_with("b1"); });
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].items.front().id, "al::a1");
  // a1, a2 and b1 were read whole. The stop came before b2, so the second pair stays unconfirmed
  // and is left out.
  EXPECT_EQ(fullCalls.size(), 3u);
}

}  // namespace
}  // namespace lumarex
