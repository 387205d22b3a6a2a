/*
 * Trashes, lists, restores, purges and expires album files, and compares the files on disk with
 * the stored records after each step. Every test opens its own service on the fixture's backend
 * and clock; run() brings the service's tasks to their result. Setting refuseMove on the backend
 * forces the copy path, and advancing time_ ages records without waiting. Cases that need another
 * file system or an unprivileged user are TrashChild tests, which skip themselves unless a parent
 * test starts them in a child process.
 */
#include "services/library/trash_service.hpp"

#include <glib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "common/library/album_names.hpp"
#include "unit/album_store/album_store_fixture.hpp"
#include "unit/album_store/child_test_run.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// Its presence in the environment tells a TrashChild test that it runs in the prepared child
// process.
constexpr const char* kChildVariable = "LUMAREX_TRASH_CHILD_FOLDER";

class TrashServiceTest : public testing::AlbumStoreTest {
 protected:
  // The base set-up comes first because the service is opened on what the base fixture provides. A
  // null service stops the test here, before its body can use it.
  void SetUp() override {
    AlbumStoreTest::SetUp();
    trash_ = run(TrashService::open(*backend_, opener_, time_, supportFolder()));
    ASSERT_TRUE(trash_);
  }

  // Builds the item the album store would hold for a file directly in an album folder, since the
  // relative path is just the file name. The id depends on album and name alone, so the same path
  // gives the same id again. A missing file gets size 0, which lets tests make items for files
  // that are gone.
  AlbumMediaItem itemAt(const std::string& albumId, const std::string& path, std::vector<std::string> tags = {},
                        bool favorite = false) {
    AlbumMediaItem item;
    item.albumId = albumId;
    item.path = path;
    item.relativePath = fs::path(path).filename().string();
    item.fileName = item.relativePath;
    item.id = albumMediaItemId(albumId, item.relativePath);
    item.sizeBytes = static_cast<std::int64_t>(fs::exists(path) ? fs::file_size(path) : 0);
    item.tags = std::move(tags);
    item.isFavorite = favorite;
    return item;
  }

  // Lists what is really in the folder, recorded or not, so a leftover copy shows up even when the
  // records look right.
  std::vector<std::string> trashFiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(trash_->folder())) names.push_back(entry.path().string());
    return names;
  }

  std::unique_ptr<TrashService> trash_;
};

TEST_F(TrashServiceTest, FolderIsPrivateAndMissingWhenItCannotBeMade) {
  EXPECT_EQ(trash_->folder(), supportFolder() + "/trash");
  // Exactly 0700: the mask keeps the group and other bits in the comparison, so any right for them
  // fails.
  EXPECT_EQ(fs::status(trash_->folder()).permissions() & fs::perms::all, fs::perms::owner_all);
  // A plain file stands where the support folder should be, so no trash folder can be made under
  // it and open() gives null.
  writeFile(home_ / "file-not-folder", "x");
  EXPECT_EQ(run(TrashService::open(*backend_, opener_, time_, home_ / "file-not-folder")), nullptr);
}

TEST_F(TrashServiceTest, TrashKeepsMarksUnderAUuidNameAndRestorePutsTheFileBack) {
  writeFile(album("A") + "/Beach.JPG", "beach");
  const auto item = itemAt("a", album("A") + "/Beach.JPG", {"sea"}, true);
  std::vector<std::pair<std::size_t, std::size_t>> progress;
  const auto outcome = run(
      trash_->trashAll({item}, {}, [&](std::size_t done, std::size_t total) { progress.emplace_back(done, total); }));
  ASSERT_EQ(outcome.trashed.size(), 1u);
  // One call for one item, made with the item already counted: (1, 1) and no (0, 1) before it.
  EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 1}}));
  EXPECT_FALSE(fs::exists(item.path));

  const auto records = run(trash_->list());
  ASSERT_EQ(records.size(), 1u);
  const TrashedItem& record = records[0];
  EXPECT_EQ(record.id, item.id);
  EXPECT_EQ(record.itemId, item.id);
  EXPECT_EQ(record.albumId, "a");
  EXPECT_EQ(record.originalPath, item.path);
  EXPECT_EQ(record.fileName, "Beach.JPG");
  EXPECT_EQ(record.sizeBytes, 5);
  EXPECT_EQ(record.tags, (std::vector<std::string>{"sea"}));
  EXPECT_TRUE(record.isFavorite);
  EXPECT_EQ(record.deletedAt, localtime::fromClock(time_.now()));
  const std::string name = fs::path(record.trashedPath).filename().string();
  // The trash name has the extension in lower case, "Beach.JPG" becoming a UUID plus ".jpg", while
  // fileName keeps the original spelling. Taking off those four characters leaves the UUID.
  ASSERT_TRUE(name.ends_with(".jpg"));
  EXPECT_TRUE(isCanonicalUuid(name.substr(0, name.size() - 4))) << name;
  EXPECT_EQ(readFile(record.trashedPath), "beach");

  // The album folder went meanwhile: the restore makes it again.
  fs::remove_all(album("A"));
  EXPECT_TRUE(run(trash_->restore(record)));
  EXPECT_EQ(readFile(item.path), "beach");
  EXPECT_TRUE(trashFiles().empty());
  EXPECT_TRUE(run(trash_->list()).empty());
}

TEST_F(TrashServiceTest, SameItemTrashedTwiceGetsASecondRecord) {
  writeFile(album("A") + "/x.jpg", "one");
  const auto first = itemAt("a", album("A") + "/x.jpg");
  EXPECT_EQ(run(trash_->trash(first)), TrashOutcome::trashed);
  // Sets the two deletions 1.5 seconds apart, so their order in the list, newest first, is
  // certain.
  time_.advance(1500ms);
  writeFile(album("A") + "/x.jpg", "two");
  EXPECT_EQ(run(trash_->trash(first)), TrashOutcome::trashed);
  const auto records = run(trash_->list());
  ASSERT_EQ(records.size(), 2u);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time_.now().time_since_epoch()).count();
  // The plain item id is still held by the first record, so the second adds "#" and its deletion
  // time in milliseconds. itemId stays the same in both and ties them to the item.
  EXPECT_EQ(records[0].id, first.id + "#" + std::to_string(ms));
  EXPECT_EQ(records[0].itemId, first.id);
  EXPECT_EQ(readFile(records[0].trashedPath), "two");
  EXPECT_EQ(records[1].id, first.id);
  EXPECT_EQ(readFile(records[1].trashedPath), "one");
}

TEST_F(TrashServiceTest, MissingFilesAreMissingAndAFailedMoveFallsBackToACheckedCopy) {
  writeFile(album("A") + "/a.jpg", "aaa");
  const auto gone = itemAt("a", album("A") + "/gone.jpg");
  const auto present = itemAt("a", album("A") + "/a.jpg");
  // Refuses the move of this one file only; the count below proves that a move was tried before
  // the copy.
  backend_->refuseMove = [&](const std::string& source) { return source == present.path; };
  // The missing file comes first on purpose: it's reported and the rest of the batch still goes
  // through.
  const auto outcome = run(trash_->trashAll({gone, present}));
  ASSERT_EQ(outcome.missing.size(), 1u);
  EXPECT_EQ(outcome.missing[0].path, gone.path);
  ASSERT_EQ(outcome.trashed.size(), 1u);
  EXPECT_EQ(backend_->refusedMoves, 1u);
  EXPECT_FALSE(fs::exists(present.path));
  const auto records = run(trash_->list());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(readFile(records[0].trashedPath), "aaa");
}

TEST_F(TrashServiceTest, RestoreNeverOverwritesATakenPath) {
  writeFile(album("A") + "/x.jpg", "old");
  const auto item = itemAt("a", album("A") + "/x.jpg");
  ASSERT_EQ(run(trash_->trash(item)), TrashOutcome::trashed);
  const auto record = run(trash_->list()).at(0);
  writeFile(item.path, "newer");

  // Also when the move has to fall back to a copy.
  for (const bool refuseMoves : {false, true}) {
    SCOPED_TRACE(refuseMoves);
    // Captures by value because the backend keeps the function after the loop, when refuseMoves no
    // longer exists.
    backend_->refuseMove = [=](const std::string& source) { return refuseMoves && source == record.trashedPath; };
    EXPECT_FALSE(run(trash_->restore(record)));
    EXPECT_EQ(readFile(item.path), "newer");
    EXPECT_EQ(readFile(record.trashedPath), "old");
    EXPECT_EQ(run(trash_->list()).size(), 1u);
  }

  // A move that fails puts a whole copy in place before the trash copy goes.
  fs::remove(item.path);
  // The last pass left refuseMove refusing this file, so this restore goes by copy.
  EXPECT_TRUE(run(trash_->restore(record)));
  EXPECT_EQ(readFile(item.path), "old");
  EXPECT_TRUE(trashFiles().empty());
  // Only the restored file is in the album; a temporary file left by the copy would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(album("A")), fs::directory_iterator()), 1);
}

TEST_F(TrashServiceTest, RestoreOfAVanishedCopyForgetsTheRecord) {
  writeFile(album("A") + "/x.jpg", "x");
  ASSERT_EQ(run(trash_->trash(itemAt("a", album("A") + "/x.jpg"))), TrashOutcome::trashed);
  const auto record = run(trash_->list()).at(0);
  fs::remove(record.trashedPath);
  // Nothing can be restored, so the answer is false, but the record goes too. Otherwise the list
  // would keep an entry that can never be brought back.
  EXPECT_FALSE(run(trash_->restore(record)));
  EXPECT_FALSE(fs::exists(record.originalPath));
  EXPECT_TRUE(run(trash_->list()).empty());
}

TEST_F(TrashServiceTest, PurgeAndEmptyEraseFilesAndRecords) {
  for (const char* name : {"a.jpg", "b.mp4", "c.png"}) writeFile(album("A") + "/" + name, name);
  const auto outcome = run(trash_->trashAll(
      {itemAt("a", album("A") + "/a.jpg"), itemAt("a", album("A") + "/b.mp4"), itemAt("a", album("A") + "/c.png")}));
  ASSERT_EQ(outcome.trashed.size(), 3u);
  auto records = run(trash_->list());
  EXPECT_TRUE(run(trash_->purge(records[0])));
  EXPECT_FALSE(fs::exists(records[0].trashedPath));
  // A record whose file vanished is purged too.
  fs::remove(records[1].trashedPath);
  // Two records are left and one has no file. The result is 2, so it counts records erased, not
  // files.
  EXPECT_EQ(run(trash_->empty()), 2);
  EXPECT_TRUE(run(trash_->list()).empty());
  EXPECT_TRUE(trashFiles().empty());
}

TEST_F(TrashServiceTest, ExpiryErasesOldRecordsAndStrandedCopiesAfterADay) {
  writeFile(album("A") + "/old.jpg", "old");
  ASSERT_EQ(run(trash_->trash(itemAt("a", album("A") + "/old.jpg"))), TrashOutcome::trashed);
  const auto oldRecord = run(trash_->list()).at(0);
  // One hour short of 30 days for the first record.
  time_.advance(std::chrono::days(29) + 23h);
  writeFile(album("A") + "/new.jpg", "new");
  ASSERT_EQ(run(trash_->trash(itemAt("a", album("A") + "/new.jpg"))), TrashOutcome::trashed);

  // A file in the trash folder with no record, as if trashing had stopped halfway.
  const std::string stranded = trash_->folder() + "/stranded.jpg";
  writeFile(stranded, "s");
  // File times are set from the test clock, because that's the clock the service was opened with;
  // real time would give wrong ages.
  const auto nowSeconds = std::chrono::duration_cast<std::chrono::seconds>(time_.now().time_since_epoch()).count();
  // Recorded files are never stranded, however old.
  for (const auto& r : run(trash_->list())) testing::setModifiedAt(r.trashedPath, nowSeconds - 48 * 3600);

  testing::setModifiedAt(stranded, nowSeconds - 23 * 3600);
  EXPECT_EQ(run(trash_->purgeExpired()), 0);
  EXPECT_TRUE(fs::exists(stranded));
  EXPECT_EQ(run(trash_->list()).size(), 2u);

  // An hour on, the old record has had its 30 days and the stranded copy
  // its 24 hours.
  time_.advance(1h);
  // Both ages now equal their limits, 29 days 23 hours plus 1 hour and 23 hours plus 1 hour, so
  // reaching the limit is enough. The stranded copy is erased but not counted: the result is 1,
  // for the old record.
  EXPECT_EQ(run(trash_->purgeExpired()), 1);
  EXPECT_FALSE(fs::exists(oldRecord.trashedPath));
  EXPECT_FALSE(fs::exists(stranded));
  const auto left = run(trash_->list());
  ASSERT_EQ(left.size(), 1u);
  // Its file time is 49 hours back by now, yet it stays, because it has a record less than 30 days
  // old.
  EXPECT_EQ(readFile(left[0].trashedPath), "new");
}

// --- Across file systems and in folders the user may not write: in a
// child process with its own mount namespace or user id. ---

bool runChild(const std::string& childTest, const std::string& folder, std::vector<std::string> wrapper = {}) {
  return testing::runTestInChild(childTest, kChildVariable, folder, std::move(wrapper));
}

// Null in an ordinary run, which makes the TrashChild tests skip.
const char* childFolder() {
  return std::getenv(kChildVariable);
}

// The same fixture under its own name, so a parent test can pick a single child test by its full
// name.
class TrashChild : public TrashServiceTest {};

TEST_F(TrashChild, AlbumOnTmpfs) {
  if (!childFolder()) GTEST_SKIP() << "runs inside TrashAcrossFileSystems.MovesAndRestoresByCheckedCopy";
  fs::create_directories(album("T"));
  // Puts the album on another file system than the trash folder. A rename can't cross that border,
  // so trashing and restoring both have to copy.
  ASSERT_EQ(::mount("tmpfs", album("T").c_str(), "tmpfs", 0, "size=8m"), 0) << strerror(errno);
  const std::string bytes(200000, 'p');
  writeFile(album("T") + "/p.jpg", bytes);
  const auto item = itemAt("t", album("T") + "/p.jpg", {"far"});
  ASSERT_EQ(run(trash_->trash(item)), TrashOutcome::trashed);
  EXPECT_FALSE(fs::exists(item.path));
  const auto record = run(trash_->list()).at(0);
  EXPECT_EQ(readFile(record.trashedPath), bytes);
  EXPECT_EQ(record.tags, (std::vector<std::string>{"far"}));

  EXPECT_TRUE(run(trash_->restore(record)));
  EXPECT_EQ(readFile(item.path), bytes);
  EXPECT_TRUE(trashFiles().empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(album("T")), fs::directory_iterator()), 1);
  ::umount(album("T").c_str());
}

TEST(TrashAcrossFileSystems, MovesAndRestoresByCheckedCopy) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a private mount namespace (root)";
  // The child gets its own mount namespace with private propagation, so its tmpfs never appears in
  // the parent's file system view.
  EXPECT_TRUE(runChild("TrashChild.AlbumOnTmpfs", "tmpfs", {"unshare", "-m", "--propagation", "private"}));
}

TEST_F(TrashChild, ReadOnlyAlbumKeepsItsFile) {
  if (!childFolder()) GTEST_SKIP() << "runs inside TrashPermissions.FileThatCannotLeaveItsAlbumFails";
  // Root may write in spite of the folder's permissions, which would make the test prove nothing.
  ASSERT_NE(::geteuid(), 0u);
  writeFile(album("L") + "/x.jpg", "x");
  // Without write permission on the folder, its files can still be read but not renamed or
  // removed. A copy could succeed while the original stays.
  fs::permissions(album("L"), fs::perms::owner_write, fs::perm_options::remove);
  const auto item = itemAt("l", album("L") + "/x.jpg");
  std::vector<std::string> asked;
  // Notes the paths it's asked about and grants none of them, as when the user declines.
  const auto consent = [&](std::vector<std::string> paths) -> Task<std::set<std::string>> {
    asked = paths;
    co_return std::set<std::string>{};
  };
  EXPECT_EQ(run(trash_->trash(item, consent)), TrashOutcome::failed);
  EXPECT_EQ(asked, (std::vector<std::string>{item.path}));
  EXPECT_EQ(readFile(item.path), "x");
  // The file stayed in its album, so neither a copy nor a record may remain in the trash.
  EXPECT_TRUE(trashFiles().empty());
  EXPECT_TRUE(run(trash_->list()).empty());
  // Gives the permission back so that the folder's contents can be removed afterwards.
  fs::permissions(album("L"), fs::perms::owner_write, fs::perm_options::add);
}

TEST(TrashPermissions, FileThatCannotLeaveItsAlbumFails) {
  std::vector<std::string> wrapper;
  // Root gives up its user, group and extra groups for the child. Anyone else is unprivileged
  // already and runs it without a wrapper.
  if (::geteuid() == 0) wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  EXPECT_TRUE(runChild("TrashChild.ReadOnlyAlbumKeepsItsFile", "unprivileged", wrapper));
}

}  // namespace
}  // namespace lumarex
