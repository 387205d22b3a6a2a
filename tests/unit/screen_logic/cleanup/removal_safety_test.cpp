// Which ticked copies may really go, over real files: two listings of one
// file, a link to a keeper, a link to a copy outside the library, a hard
// link; and the check just before the move.
#include "screen_logic/cleanup/removal_safety.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace lumarex::cleanup {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each test gets its own directory tree with two albums and a folder outside the library, because
// links and file identities can only be checked on a real file system.
class RemovalSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/lumarex-removal-XXXXXX";
    root_ = ::mkdtemp(pattern);
    fs::create_directories(root_ / "library" / "A");
    fs::create_directories(root_ / "library" / "B");
    fs::create_directories(root_ / "outside");
  }
  // remove_all deletes symbolic links themselves and does not follow them, so links between the
  // folders do no harm here.
  void TearDown() override { fs::remove_all(root_); }

  // An existing file is emptied and rewritten in place. The temporary stream closes at the end of
  // its statement, so the bytes are in the file before the path is returned.
  fs::path write(const std::string& relative, const std::string& bytes) {
    const auto path = root_ / relative;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // The size is read through links, so a link reports the bytes of its target. The overload with
  // an error code turns a missing file into size 0 where the other one would throw.
  AlbumMediaItem listing(const std::string& id, const fs::path& path) {
    AlbumMediaItem out;
    out.id = id;
    out.path = path.string();
    out.fileName = path.filename().string();
    std::error_code error;
    const auto size = fs::file_size(path, error);
    out.sizeBytes = error ? 0 : static_cast<std::int64_t>(size);
    return out;
  }

  // Runs the two steps in the order the code needs: the ticked items get their identities first,
  // then they are held against those of the keepers.
  std::vector<std::string> safeIds(const std::vector<AlbumMediaItem>& ticked,
                                   const std::vector<AlbumMediaItem>& keepers) {
    std::vector<std::string> ids;
    for (const auto& item : safeToRemove(identifyListings(ticked), identitiesOf(keepers))) ids.push_back(item.id);
    return ids;
  }

  fs::path root_;
};

// Both paths lead to one file, since album A reaches folder B through a linked directory. The
// first listing goes and the second is skipped, so the same file is not handed over twice.
TEST_F(RemovalSafety, TwoListingsOfOneFileGoOnce) {
  const auto copy = write("library/B/copy.jpg", "same bytes");
  fs::create_directory_symlink(root_ / "library" / "B", root_ / "library" / "A" / "linked");
  const auto keeper = listing("A::keep.jpg", write("library/A/keep.jpg", "same bytes"));
  EXPECT_THAT(
      safeIds({listing("B::copy.jpg", copy), listing("A::linked/copy.jpg", root_ / "library/A/linked/copy.jpg")},
              {keeper}),
      ElementsAre("B::copy.jpg"));
}

// The listing has another id and another path than the keeper, so comparing either of them would
// let the kept file go.
TEST_F(RemovalSafety, TheKeepersFileUnderAnotherListingStays) {
  const auto keeperPath = write("library/A/keep.jpg", "same bytes");
  const auto keeper = listing("A::keep.jpg", keeperPath);
  // The keeper's folder reached a second way.
  fs::create_directory_symlink(root_ / "library" / "A", root_ / "library" / "B" / "again");
  EXPECT_THAT(safeIds({listing("B::again/keep.jpg", root_ / "library/B/again/keep.jpg")}, {keeper}), IsEmpty());
}

// Here the listed entry itself is a link. That is different from a real file reached through a
// linked folder, which may go.
TEST_F(RemovalSafety, AFileLinkToTheKeeperIsNeverRemovable) {
  const auto keeperPath = write("library/B/keep.jpg", "same bytes");
  fs::create_symlink(keeperPath, root_ / "library" / "A" / "link.jpg");
  const auto link = listing("A::link.jpg", root_ / "library/A/link.jpg");
  EXPECT_THAT(safeIds({link}, {listing("B::keep.jpg", keeperPath)}), IsEmpty());
  // Not even when nothing is kept: removing a link frees nothing.
  EXPECT_THAT(safeIds({link}, {}), IsEmpty());
}

TEST_F(RemovalSafety, ALinkToACopyOutsideTheLibraryIsNeverRemovable) {
  const auto outside = write("outside/copy.jpg", "same bytes");
  fs::create_symlink(outside, root_ / "library" / "A" / "out.jpg");
  const auto keeper = listing("B::keep.jpg", write("library/B/keep.jpg", "same bytes"));
  EXPECT_THAT(safeIds({listing("A::out.jpg", root_ / "library/A/out.jpg")}, {keeper}), IsEmpty());
  EXPECT_TRUE(fs::exists(outside));
}

// Hard links share one file under unrelated names, and resolving the paths would not bring them
// together. So hard.jpg counts as the keeper and stays, while copy.jpg and copy-again.jpg count as
// one file that goes once.
TEST_F(RemovalSafety, AHardLinkToTheKeeperStaysAndOneToACopyGoesOnce) {
  const auto keeperPath = write("library/A/keep.jpg", "same bytes");
  fs::create_hard_link(keeperPath, root_ / "library" / "B" / "hard.jpg");
  const auto copyPath = write("library/B/copy.jpg", "same bytes");
  fs::create_hard_link(copyPath, root_ / "library" / "A" / "copy-again.jpg");
  const auto keeper = listing("A::keep.jpg", keeperPath);
  EXPECT_THAT(safeIds({listing("B::hard.jpg", root_ / "library/B/hard.jpg"), listing("B::copy.jpg", copyPath),
                       listing("A::copy-again.jpg", root_ / "library/A/copy-again.jpg")},
                      {keeper}),
              ElementsAre("B::copy.jpg"));
}

// The path is empty and the identity is made from the id, with its flag set to false. That flag
// has to keep the item out even when there are no keepers to compare with.
TEST_F(RemovalSafety, AnItemWithoutAFileHereIsNeverRemovable) {
  AlbumMediaItem remote;
  remote.id = "A::remote.jpg";
  EXPECT_THAT(safeToRemove({{remote, {"id:A::remote.jpg", false}}}, {}), IsEmpty());
}

// Adds a group of one keeper and two copies with equal bytes, together with the stamps taken when
// they were listed. A test changes the files and then calls check.
class Recheck : public RemovalSafety {
 protected:
  void SetUp() override {
    // The base has to run first, because it creates the directories that the files below are
    // written to.
    RemovalSafety::SetUp();
    keeper_ = listing("A::keep.jpg", write("library/A/keep.jpg", "0123456789"));
    copy_ = listing("B::copy.jpg", write("library/B/copy.jpg", "0123456789"));
    other_ = listing("B::other.jpg", write("library/B/other.jpg", "0123456789"));
    group_ = {SimilarityKind::identical, {keeper_, copy_, other_}, 20};
    // These stamps stand for the moment of the search, so they must be taken before a test touches
    // a file.
    listed_ = stampsOf({keeper_, copy_, other_});
  }

  // Plans the removal of both copies, takes fresh stamps and compares them with the listed ones.
  // The keeper's stamps are passed as well, since a change to it affects both copies.
  RemovalCheck check() {
    const auto planned = planRemovals({copy_, other_}, {group_});
    return recheckBeforeMoving(planned, listed_, stampsOf({keeper_, copy_, other_}));
  }

  static std::vector<std::string> ids(const std::vector<AlbumMediaItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.id);
    return out;
  }

  AlbumMediaItem keeper_, copy_, other_;
  SimilarMediaGroup group_;
  FileStamps listed_;
};

TEST_F(Recheck, UnchangedFilesMove) {
  const auto result = check();
  EXPECT_THAT(ids(result.toMove), ElementsAre("B::copy.jpg", "B::other.jpg"));
  EXPECT_THAT(result.changed, IsEmpty());
}

TEST_F(Recheck, AKeeperReplacedOnDiskHoldsBackItsWholeGroup) {
  // Same bytes, new file: written beside it and renamed over it.
  write("library/A/keep.jpg.new", "0123456789");
  // The rename puts a different file under the keeper's path. Name, size and bytes are the same as
  // before, so comparing those would miss it, and both copies are held back because what they were
  // matched against is gone.
  fs::rename(root_ / "library/A/keep.jpg.new", keeper_.path);
  const auto result = check();
  EXPECT_THAT(result.toMove, IsEmpty());
  EXPECT_THAT(ids(result.changed), ElementsAre("B::copy.jpg", "B::other.jpg"));
}

TEST_F(Recheck, AVanishedKeeperHoldsBackItsGroup) {
  fs::remove(keeper_.path);
  EXPECT_THAT(check().toMove, IsEmpty());
}

TEST_F(Recheck, ACopyRewrittenMeanwhileStays) {
  // The file grows from 10 to 19 bytes. Only this copy is held back; the keeper is unchanged, so
  // the other one may still move.
  write("library/B/copy.jpg", "0123456789 and more");
  const auto result = check();
  EXPECT_THAT(ids(result.toMove), ElementsAre("B::other.jpg"));
  EXPECT_THAT(ids(result.changed), ElementsAre("B::copy.jpg"));
}

TEST_F(Recheck, ACopyTouchedOrVanishedOrReplacedByALinkStays) {
  // Only the time changes here, not the size or the bytes, and that is already enough to hold the
  // copy back.
  fs::last_write_time(copy_.path, fs::last_write_time(copy_.path) - std::chrono::hours(1));
  // The file has to go first, as a symbolic link cannot be created over an existing name. Read
  // through the link, the size would still be 10 bytes.
  fs::remove(other_.path);
  fs::create_symlink(keeper_.path, other_.path);
  const auto result = check();
  EXPECT_THAT(result.toMove, IsEmpty());
  EXPECT_THAT(ids(result.changed), ElementsAre("B::copy.jpg", "B::other.jpg"));
}

// Without an earlier stamp there is nothing to compare with, so the copy counts as changed
// although its file was not touched.
TEST_F(Recheck, ACopyListedNowhereBeforeStays) {
  listed_.erase(copy_.id);
  EXPECT_THAT(ids(check().changed), ElementsAre("B::copy.jpg"));
}

// With no group the plan has no keeper, so the missing keeper file plays no part and the copy's
// own stamp decides.
TEST_F(Recheck, ACopyWithoutAGroupIsCheckedAlone) {
  fs::remove(keeper_.path);
  const auto planned = planRemovals({copy_}, {});
  ASSERT_EQ(planned.size(), 1u);
  EXPECT_FALSE(planned[0].keeper.has_value());
  EXPECT_THAT(ids(recheckBeforeMoving(planned, listed_, stampsOf({copy_})).toMove), ElementsAre("B::copy.jpg"));
}

}  // namespace
}  // namespace lumarex::cleanup
