/*
 * Checks how the album repository places, moves and replaces files for sync, on real folders set
 * up by the shared album store fixture. Failures are made with missing sources or folders, or with
 * the backend's refuseMove hook, which makes chosen moves fail with EIO. The tests then compare
 * whole folder listings, so a leftover staging file shows as an extra name. The last test covers
 * the other half: which names count as stale staging files, and what a sweep over folders removes
 * or leaves.
 */
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "media/library/file_name_fitting.hpp"
#include "repositories/albums/album_storage_file_ops.hpp"
#include "repositories/albums/stale_staging_files.hpp"
#include "unit/repositories/albums/album_store_fixture.hpp"

namespace lumarex {
namespace {

using testing::AlbumStoreTest;
using testing::readFile;
using testing::repeat;
using testing::writeFile;
namespace fs = std::filesystem;

// Lists every direct entry, hidden files, folders and links included, as a set, so comparisons do
// not depend on directory order.
std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Gives 0 when the path cannot be read; a test comparing two inodes needs its first file to exist.
ino_t inodeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : ino_t{};
}

class SyncFilesTest : public AlbumStoreTest {
 protected:
  // Loads the persisted list afresh, since an Album held by a test keeps the values from when it
  // was returned. An unknown id records a failure and gives an empty album, so the test runs on.
  Album stored(const std::string& id) {
    for (auto& a : run(repository_->loadPersistedAlbums()))
      if (a.id == id) return a;
    ADD_FAILURE() << id;
    return {};
  }

  localtime::Moment at(std::int64_t seconds) { return localtime::Moment(std::chrono::seconds(seconds)); }
};

TEST_F(SyncFilesTest, PlacedFilesTakeTheNextFreeNameThatHoldsSyncedFileNameKnows) {
  const Album trip = makeAlbum("Trip");
  writeFile(album("Trip") + "/IMG_0001.JPG", "old");
  writeFile(home_ / "in/download", "new");
  const std::string placed =
      run(repository_->copyFileIntoAlbum(at(1000), trip.id, false, "IMG_0001.JPG", home_ / "in/download"));
  // The wanted name is taken, so a counter goes in before the extension; it starts at 2.
  EXPECT_EQ(placed, album("Trip") + "/IMG_0001 (2).JPG");
  EXPECT_EQ(readFile(placed), "new");
  EXPECT_EQ(readFile(home_ / "in/download"), "new");
  EXPECT_EQ(namesIn(album("Trip")), (std::set<std::string>{"seed.jpg", "IMG_0001.JPG", "IMG_0001 (2).JPG"}));

  // A service name too long for the file system, and one that tries to leave
  // the folder.
  const std::string longName = repeat("\xE6\x97\xA5", 120) + ".jpg";
  const std::string fitted =
      run(repository_->copyFileIntoAlbum(at(1), trip.id, false, longName, home_ / "in/download"));
  EXPECT_EQ(fs::path(fitted).parent_path(), album("Trip"));
  EXPECT_LE(fs::path(fitted).filename().string().size(), kMaxFileNameBytes);
  // The fitted name is now taken too, so this copy needs another one; the table below checks that
  // both are still recognised.
  const std::string again = run(repository_->copyFileIntoAlbum(at(1), trip.id, false, longName, home_ / "in/download"));
  // Followed literally from albums/Trip, this name would end at outside.jpg directly under home_,
  // which is the path checked below.
  const std::string escaped =
      run(repository_->copyFileIntoAlbum(at(1), trip.id, false, "../../outside.jpg", home_ / "in/download"));
  EXPECT_EQ(fs::path(escaped).parent_path(), album("Trip"));
  EXPECT_FALSE(fs::exists(home_ / "outside.jpg"));

  struct Case {
    std::string local;
    std::string synced;
    bool holds;
  };
  // A local name holds the synced one if it is that name, its fitted form, or either with a
  // counter as placement writes it. A different extension case, "(02)" with a leading zero and
  // "()" without a number do not count, nor does the long name left unfitted.
  const Case cases[] = {
      {album("Trip") + "/IMG_0001.JPG", "IMG_0001.JPG", true},
      {placed, "IMG_0001.JPG", true},
      {album("Trip") + "/IMG_0001 (2).jpg", "IMG_0001.JPG", false},
      {album("Trip") + "/IMG_0001 (02).JPG", "IMG_0001.JPG", false},
      {album("Trip") + "/IMG_0001 ().JPG", "IMG_0001.JPG", false},
      {album("Trip") + "/IMG_0002.JPG", "IMG_0001.JPG", false},
      {fitted, longName, true},
      {again, longName, true},
      {album("Trip") + "/" + longName, longName, false},
  };
  for (const auto& c : cases) EXPECT_EQ(repository_->holdsSyncedFileName(c.local, c.synced), c.holds) << c.local;
}

TEST_F(SyncFilesTest, AMissingManagedFolderIsMadeOnlyWhenAllowed) {
  const Album kept = run(repository_->createManagedAlbum("Kept"));
  writeFile(home_ / "in/shot.jpg", "shot");
  // The folder goes but the album's record stays, as when someone deletes it outside the app.
  fs::remove_all(*kept.directoryPath);
  EXPECT_THROW(run(repository_->copyFileIntoAlbum(at(1000), kept.id, false, "shot.jpg", home_ / "in/shot.jpg")),
               AlbumDirectoryUnavailableException);
  EXPECT_FALSE(fs::exists(*kept.directoryPath));

  // The only change from the refused call is the flag, now true, which allows the folder to be
  // made again.
  const std::string placed =
      run(repository_->copyFileIntoAlbum(at(1000), kept.id, true, "shot.jpg", home_ / "in/shot.jpg"));
  EXPECT_EQ(placed, *kept.directoryPath + "/shot.jpg");
  EXPECT_EQ(namesIn(*kept.directoryPath), std::set<std::string>{"shot.jpg"});
  const Album after = stored(kept.id);
  // The album takes the moment passed in, not the time of the call, and the placed file becomes
  // its preview.
  EXPECT_EQ(after.updatedAt.moment, at(1000));
  EXPECT_EQ(after.previewPath, placed);

  try {
    // Permission to make a folder does not help an unknown id: there is no album record to take a
    // path from.
    run(repository_->copyFileIntoAlbum(at(1), "unknown", true, "shot.jpg", home_ / "in/shot.jpg"));
    ADD_FAILURE();
  } catch (const StorageStateError& e) {
    EXPECT_STREQ(e.what(), "The selected album could not be found.");
  }
}

TEST_F(SyncFilesTest, AFailedPlacementLeavesNoSibling) {
  const Album trip = makeAlbum("Trip");
  EXPECT_THROW(run(repository_->copyFileIntoAlbum(at(1), trip.id, false, "a.jpg", home_ / "in/none")),
               std::system_error);
  // The staged copy is whole but cannot take its final name.
  writeFile(home_ / "in/a.jpg", "a");
  // Refuses moves by the name of their source, so writing the staged copy still works and just the
  // step to its final name fails.
  backend_->refuseMove = [](const std::string& source) {
    return isStaleStagingName(fs::path(source).filename().string());
  };
  EXPECT_THROW(run(repository_->copyFileIntoAlbum(at(1), trip.id, false, "a.jpg", home_ / "in/a.jpg")),
               std::system_error);
  // One refusal means the final move was not tried again.
  EXPECT_EQ(backend_->refusedMoves, 1u);
  EXPECT_EQ(namesIn(album("Trip")), std::set<std::string>{"seed.jpg"});
  EXPECT_EQ(readFile(home_ / "in/a.jpg"), "a");
}

TEST_F(SyncFilesTest, MovesForSyncRenameUnderAFreeName) {
  const Album from = makeAlbum("From");
  const Album to = makeAlbum("To");
  writeFile(album("From") + "/a.jpg", "a");
  writeFile(album("To") + "/a.jpg", "taken");
  // Taken before the move, to show afterwards that the file was renamed and not copied.
  const ino_t inode = inodeOf(album("From") + "/a.jpg");
  const std::string moved = run(repository_->moveFileForSync("a.jpg", album("From") + "/a.jpg", to.id));
  EXPECT_EQ(moved, album("To") + "/a (2).jpg");
  EXPECT_EQ(inodeOf(moved), inode);
  EXPECT_EQ(readFile(album("To") + "/a.jpg"), "taken");
  EXPECT_FALSE(fs::exists(album("From") + "/a.jpg"));

  // The album From is still known by its id, but its folder is gone; the move must fail and leave
  // b.jpg where it was.
  fs::remove_all(album("From"));
  writeFile(album("To") + "/b.jpg", "b");
  EXPECT_THROW(run(repository_->moveFileForSync("b.jpg", album("To") + "/b.jpg", from.id)),
               AlbumDirectoryUnavailableException);
  EXPECT_EQ(readFile(album("To") + "/b.jpg"), "b");
}

TEST_F(SyncFilesTest, ReplacementsCommitWholeOrKeepTheOldContent) {
  makeAlbum("Trip");
  const std::string target = album("Trip") + "/photo.jpg";
  // Must be exactly the sibling name the replacement uses, or the hook below would match nothing
  // and the commit would succeed.
  const std::string staged = album("Trip") + "/.photo.lumarex-replace-tmp.jpg";
  writeFile(target, "old");
  writeFile(home_ / "in/new", "new");

  // The source cannot be read: nothing changes.
  EXPECT_THROW(run(repository_->replaceLocalFile(home_ / "in/none", target)), std::system_error);
  EXPECT_EQ(readFile(target), "old");

  // The commit fails while the target is there: the old content stays and
  // the staged copy goes.
  backend_->refuseMove = [&](const std::string& source) { return source == staged; };
  EXPECT_THROW(run(repository_->replaceLocalFile(home_ / "in/new", target)), std::system_error);
  EXPECT_EQ(readFile(target), "old");
  EXPECT_EQ(backend_->refusedMoves, 1u);
  EXPECT_EQ(namesIn(album("Trip")), (std::set<std::string>{"seed.jpg", "photo.jpg"}));

  // With no target to keep, the commit is tried twice and a failure leaves
  // the staged copy for the sweep.
  fs::remove(target);
  EXPECT_THROW(run(repository_->replaceLocalFile(home_ / "in/new", target)), std::system_error);
  // The count runs on from above: 1 refusal before and 2 tries now make 3.
  EXPECT_EQ(backend_->refusedMoves, 3u);
  EXPECT_EQ(readFile(staged), "new");

  backend_->refuseMove = nullptr;
  writeFile(target, "old");
  // The staged copy left by the failed try is still there when this starts; the listing below
  // shows that it does not stay.
  run(repository_->replaceLocalFile(home_ / "in/new", target));
  EXPECT_EQ(readFile(target), "new");
  EXPECT_EQ(namesIn(album("Trip")), (std::set<std::string>{"seed.jpg", "photo.jpg"}));

  // A name at the 255-byte limit still has room for its siblings.
  const std::string longTarget = album("Trip") + "/" + fittedFileName(repeat("\xC3\xA9", 200), ".jpg");
  writeFile(longTarget, "old");
  run(repository_->replaceLocalFile(home_ / "in/new", longTarget));
  EXPECT_EQ(readFile(longTarget), "new");
  // The three are seed.jpg, photo.jpg and the long name, so no sibling is left.
  EXPECT_EQ(namesIn(album("Trip")).size(), 3u);
}

TEST(StaleStagingFiles, TheSweepTakesEverySiblingNameAndNothingElse) {
  using storage_files::stagingSiblingFor;
  const std::string uuid = "0c9a2b7e-3f41-4d2a-9a57-5f0e6a1b2c3d";
  // Each name with whether it is stale. A stale one starts with a dot, has a stem before
  // ".lumarex-", and ends in "-tmp", with or without one extension after it. So ".x.lumarex--tmp"
  // counts though nothing stands between the dashes, while ".lumarex-copy-tmp" has no stem and
  // does not. Case matters, and a sibling made from another sibling counts too.
  const std::pair<std::string, bool> names[] = {
      {fs::path(stagingSiblingFor("/a/photo.jpg", ".lumarex-copy-tmp")).filename(), true},
      {fs::path(stagingSiblingFor("/a/photo.jpg", ".lumarex-replace-tmp")).filename(), true},
      {fs::path(stagingSiblingFor("/a/photo.jpg", ".lumarex-replaced-tmp")).filename(), true},
      {fs::path(stagingSiblingFor("/a/.photo.lumarex-replace-tmp.jpg", ".lumarex-copy-tmp")).filename(), true},
      {"." + uuid + ".lumarex-copy-tmp.heic", true},
      {fs::path(stagingSiblingFor("/a/" + fittedFileName(repeat("\xC3\xA9", 200), ".jpg"), ".lumarex-replace-tmp"))
           .filename(),
       true},
      {".x.lumarex--tmp", true},
      {"..x.lumarex-copy-tmp", true},
      {".noext.lumarex-copy-tmp", true},
      {"photo.lumarex-copy-tmp.jpg", false},
      {".lumarex-copy-tmp", false},
      {".x.lumarex-copy.tmp.jpg", false},
      {".x.lumarex-copy-tm.jpg", false},
      {".x.LUMAREX-copy-tmp.jpg", false},
      {".x-lumarex-copy-tmp.jpg", false},
      {".hidden.jpg", false},
      {"photo.jpg", false},
      {".nomedia", false},
      {".lumarex-shared", false},
  };
  testing::TempFolder home;
  const std::string folder = home / "album";
  fs::create_directories(folder);
  // Collects what the sweep must leave; whatever is missing from it is expected to be gone.
  std::set<std::string> kept;
  for (const auto& [name, stale] : names) {
    EXPECT_EQ(isStaleStagingName(name), stale) << name;
    EXPECT_LE(name.size(), kMaxFileNameBytes);
    writeFile(folder + "/" + name);
    if (!stale) kept.insert(name);
  }
  // Not a direct file of the folder, or a link whose target is elsewhere.
  const std::string nested = ".deep.lumarex-copy-tmp.jpg";
  writeFile(folder + "/sub/" + nested);
  // A folder stays even when its name fits the pattern.
  fs::create_directories(folder + "/.dir.lumarex-copy-tmp");
  writeFile(home / "elsewhere.jpg");
  // The link's name is not added to the kept ones: the sweep removes the link itself and leaves
  // the file it points to.
  fs::create_symlink(home / "elsewhere.jpg", folder + "/.link.lumarex-copy-tmp.jpg");
  kept.insert({"sub", ".dir.lumarex-copy-tmp"});

  // A folder that does not exist and an empty path are passed along too; neither may stop the
  // sweep or make it throw.
  runUntilComplete(sweepPlatformStaleCopyFiles({folder, home / "missing", ""}));
  EXPECT_EQ(namesIn(folder), kept);
  EXPECT_TRUE(fs::exists(folder + "/sub/" + nested));
  EXPECT_TRUE(fs::exists(home / "elsewhere.jpg"));
}

}  // namespace
}  // namespace lumarex
