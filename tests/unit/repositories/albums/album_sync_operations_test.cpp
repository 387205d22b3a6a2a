/*
 * Runs the album sync operations of the repository to completion and checks three things: the
 * album returned, the record read back from the store, and the folders left on disk. Tests feed in
 * synced rows built by small helpers or albums made locally by the fixture, then upsert, rekey,
 * merge, delete or clean up. View counts take part because their keys begin with the album id, so
 * an id change has to carry them along. A parameterized table covers the cleanup of orphaned
 * shared folders, and one test makes calls before a purge and runs them after it.
 */
#include <algorithm>
#include <fstream>
#include <set>

#include "storage/box_store/box.hpp"
#include "unit/repositories/albums/album_store_fixture.hpp"

namespace lumarex {
namespace {

using testing::AlbumStoreTest;
using testing::readFile;
using testing::writeFile;
namespace fs = std::filesystem;

// Used as album id and as folder name alike: a shared album is expected in a folder of this name,
// and the marker file in it holds the same text.
constexpr const char* kSharedId = "0b8f3c1e-5d2a-4c6b-9e7f-1a2b3c4d5e6f";

// Collects direct entries, dot files included, into a set so that comparisons do not depend on
// directory order. A missing folder makes the iterator throw, so callers expect the folder to
// exist.
std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class SyncAlbumsTest : public AlbumStoreTest {
 protected:
  // Loads the persisted albums anew on each call, so an expectation on the result covers what was
  // written and not just what an operation returned. An unknown id gives nullopt.
  std::optional<Album> stored(const std::string& id) {
    for (auto& a : run(repository_->loadPersistedAlbums()))
      if (a.id == id) return a;
    return std::nullopt;
  }
  // Sets id, title and a fixed update time and leaves the other fields at their defaults, so a
  // test changes just the fields it is about.
  SyncedAlbumRow row(std::string id, std::string title) {
    SyncedAlbumRow r;
    r.albumId = std::move(id);
    r.title = std::move(title);
    r.updatedAt = RecordTime::local(localtime::Moment(std::chrono::seconds(1'700'000'000)));
    return r;
  }
  // Uses the one shared id whatever the title, so a second call describes the same album and
  // upserting it is an update rather than a new album.
  SyncedAlbumRow sharedRow(std::string title, AlbumShareRole role) {
    auto r = row(kSharedId, std::move(title));
    r.shared = true;
    r.sharedRole = role;
    return r;
  }
  // Opens the counts box under the repository's own box name, which lets a test seed and read raw
  // entries beside the operations.
  std::shared_ptr<Box> counts() { return run(opener_.open(MediaViewCountRepository::kBoxName)); }
  // Keys are the album id, "::" and the file name, as in "svc-1::seed.jpg". An absent key gives
  // nullopt, which keeps a dropped count apart from a stored zero.
  std::optional<BoxValue> count(const std::string& key) {
    const BoxValue* value = counts()->find(BoxKey(key));
    return value ? std::optional(*value) : std::nullopt;
  }
};

// The two kinds name their folders from different fields. The own album titled Trip gets the
// folder Trip, while the shared one gets a folder named by its id, and its title is stored without
// the surrounding spaces.
TEST_F(SyncAlbumsTest, UpsertMakesOwnAlbumsByTitleAndSharedOnesByIdWithTheirMarker) {
  const Album own = run(repository_->upsertSyncedAlbum(row("svc-1", "Trip")));
  EXPECT_EQ(own.id, "svc-1");
  EXPECT_EQ(own.storageType, AlbumStorageType::managed);
  EXPECT_EQ(own.directoryPath, album("Trip"));
  EXPECT_TRUE(fs::is_directory(album("Trip")));

  const Album shared = run(repository_->upsertSyncedAlbum(sharedRow("  Their trip ", AlbumShareRole::collaborator)));
  EXPECT_EQ(shared.title, "Their trip");
  EXPECT_EQ(shared.directoryPath, album(kSharedId));
  EXPECT_EQ(readFile(album(kSharedId) + "/.lumarex-shared"), kSharedId);
  EXPECT_EQ(stored(kSharedId)->sharedRole, AlbumShareRole::collaborator);
}

// Adoption gives an existing local album the synced id instead of making a second one: folder and
// item count stay, the old record goes, and view counts move to keys under the new id.
TEST_F(SyncAlbumsTest, UpsertAdoptsTheOneNeverSyncedAlbumOfTheNaturalFolder) {
  const Album local = makeAlbum("Trip");
  run(counts()->put(BoxKey(local.id + "::seed.jpg"), BoxValue(3)));
  std::vector<std::string> adopted;
  SyncedAlbumUpsertOptions options;
  // An empty set states that no stored album is known to sync yet, which leaves the local Trip
  // free to be adopted.
  options.syncedAlbumIds = std::set<std::string>{};
  // Receives the id the album had before adoption, which afterwards is found neither in the store
  // nor in the count keys.
  options.onAdoptedAlbum = [&](const std::string& previousId) { adopted.push_back(previousId); };
  const Album result = run(repository_->upsertSyncedAlbum(row("svc-1", "Trip"), options));
  EXPECT_EQ(result.id, "svc-1");
  EXPECT_EQ(result.directoryPath, album("Trip"));
  EXPECT_EQ(result.itemCount, 1);
  EXPECT_EQ(adopted, std::vector<std::string>{local.id});
  EXPECT_FALSE(stored(local.id));
  EXPECT_EQ(count("svc-1::seed.jpg"), BoxValue(3));
  EXPECT_FALSE(count(local.id + "::seed.jpg"));

  // An album the sync engine already keeps a record of is never taken.
  const Album other = makeAlbum("Beach");
  // Now the album owning the folder Beach is listed as synced, so the row has to get another
  // folder. The size of 1 below is the entry from the first adoption, showing that the callback
  // did not fire again.
  options.syncedAlbumIds = std::set<std::string>{other.id};
  const Album made = run(repository_->upsertSyncedAlbum(row("svc-2", "Beach"), options));
  EXPECT_EQ(adopted.size(), 1u);
  EXPECT_NE(made.directoryPath, album("Beach"));
  EXPECT_TRUE(stored(other.id));
}

TEST_F(SyncAlbumsTest, RekeyByTitleAndByFolderNameTakeOnlyFreeOwnAlbums) {
  const Album beach = makeAlbum("Beach");
  // The first argument lists ids that may not be taken. Beach would match by title, but being
  // listed there it stays as it is.
  EXPECT_FALSE(run(repository_->rekeyAlbumByTitle({beach.id}, "svc-b", "beach")));
  // Titles are compared without regard to case or surrounding spaces, so " BEACH " finds Beach.
  const auto byTitle = run(repository_->rekeyAlbumByTitle({}, "svc-b", " BEACH "));
  ASSERT_TRUE(byTitle);
  EXPECT_EQ(byTitle->previousId, beach.id);
  EXPECT_EQ(byTitle->album.id, "svc-b");
  // An id already stored is not given out twice.
  EXPECT_FALSE(run(repository_->rekeyAlbumByTitle({}, "svc-b", "Beach")));

  const Album hike = makeAlbum("Hike");
  // A folder named like another of the account's albums is not taken.
  EXPECT_FALSE(run(repository_->rekeyAlbumByFolderName({}, "svc-h", {"hike"}, "hike")));
  // With "hike" no longer among the other titles the folder Hike is free, and it is found despite
  // the different case. The rekeyed album keeps its folder.
  const auto byFolder = run(repository_->rekeyAlbumByFolderName({}, "svc-h", {"other"}, "hike"));
  ASSERT_TRUE(byFolder);
  EXPECT_EQ(byFolder->previousId, hike.id);
  EXPECT_EQ(stored("svc-h")->directoryPath, album("Hike"));
}

// The second upsert finds the record by id. Title, role and edit right are replaced, while the
// folder stays because it is named by the id and not by the title.
TEST_F(SyncAlbumsTest, UpsertOfASharedAlbumOnlyUpdatesItsRecord) {
  auto first = sharedRow("Ours", AlbumShareRole::collaborator);
  first.deviceFolder = "camera";
  run(repository_->upsertSyncedAlbum(first));
  EXPECT_EQ(stored(kSharedId)->deviceFolder, "camera");
  auto next = sharedRow(" Renamed ", AlbumShareRole::viewer);
  next.canEditMedia = false;
  const Album updated = run(repository_->upsertSyncedAlbum(next));
  EXPECT_EQ(updated.title, "Renamed");
  EXPECT_EQ(updated.sharedRole, AlbumShareRole::viewer);
  EXPECT_FALSE(updated.canEditMedia);
  EXPECT_EQ(updated.directoryPath, album(kSharedId));
  // The second row carries no device folder, and the update clears the stored "camera" instead of
  // keeping it.
  EXPECT_EQ(updated.deviceFolder, std::nullopt);
  EXPECT_EQ(stored(kSharedId)->title, "Renamed");
}

TEST_F(SyncAlbumsTest, RenamedManagedAlbumsMoveTheirFolderAndCoversAndKeepPinTimes) {
  run(repository_->upsertSyncedAlbum(row("svc-1", "Trip")));
  writeFile(album("Trip") + "/a.jpg", "photo");
  // The cover is stored as a full path inside the album folder, so moving the folder has to
  // rewrite it or it would point to a place that is gone.
  run(repository_->setAlbumCoverImage("svc-1", album("Trip") + "/a.jpg"));
  auto renamed = row("svc-1", "Journey");
  renamed.isPinned = true;
  const Album moved = run(repository_->upsertSyncedAlbum(renamed));
  EXPECT_EQ(moved.directoryPath, album("Journey"));
  EXPECT_EQ(moved.customCoverPath, album("Journey") + "/a.jpg");
  EXPECT_EQ(readFile(album("Journey") + "/a.jpg"), "photo");
  ASSERT_TRUE(moved.pinnedAt);

  // Time moves on so that a pin time set afresh would differ. Upserting a row that is still pinned
  // has to keep the first time, and an unpinned row clears it.
  time_.advance(std::chrono::hours(1));
  EXPECT_EQ(run(repository_->upsertSyncedAlbum(renamed)).pinnedAt, moved.pinnedAt);
  renamed.isPinned = false;
  EXPECT_EQ(run(repository_->upsertSyncedAlbum(renamed)).pinnedAt, std::nullopt);

  // A move that fails keeps the folder and still takes the title.
  backend_->beforeFolderMove = [](const std::string& destination) { fs::create_directories(destination + "/x"); };
  // The hook above puts a folder with content at the destination just before the move, so the move
  // cannot take that name.
  const Album kept = run(repository_->upsertSyncedAlbum(row("svc-1", "Elsewhere")));
  EXPECT_EQ(kept.title, "Elsewhere");
  EXPECT_EQ(kept.directoryPath, album("Journey"));
}

TEST_F(SyncAlbumsTest, RekeyMovesViewCountsAndDropsBothListingsOnly) {
  const Album trip = makeAlbum("Trip");
  // The second entry belongs to another album and has to come through the rekey with its 5
  // unchanged.
  run(counts()->putAll({{BoxKey(trip.id + "::seed.jpg"), BoxValue(2)}, {BoxKey("other::x.jpg"), BoxValue(5)}}));
  // Listings are stored under the old id and the coming one first, so that nullopt further down
  // means dropped and not merely absent from the start.
  run(repository_->writeMediaCache(trip.id, {}, std::nullopt));
  run(repository_->writeMediaCache("fresh", {}, std::nullopt));
  const auto rekeyed = run(repository_->rekeyAlbum(trip.id, "fresh"));
  ASSERT_TRUE(rekeyed);
  EXPECT_EQ(rekeyed->id, "fresh");
  EXPECT_EQ(rekeyed->title, trip.title);
  EXPECT_EQ(rekeyed->directoryPath, trip.directoryPath);
  EXPECT_EQ(count("fresh::seed.jpg"), BoxValue(2));
  EXPECT_EQ(count("other::x.jpg"), BoxValue(5));
  EXPECT_EQ(run(repository_->readMediaCacheAll(trip.id, std::nullopt)), std::nullopt);
  EXPECT_EQ(run(repository_->readMediaCacheAll("fresh", std::nullopt)), std::nullopt);
  // A rekey is no removal: the old id must not turn up among the removed ones.
  EXPECT_TRUE(run(repository_->loadRemovedAlbumIds()).empty());
  EXPECT_EQ(run(repository_->rekeyAlbum("unknown", "x")), std::nullopt);
}

// A displaced album is one whose folder name was already taken. Merging it gives the owner's
// folder the synced id, but is refused with nullopt as long as the displaced folder still holds a
// photo.
TEST_F(SyncAlbumsTest, MergeOfADisplacedAlbumWaitsUntilItsFolderHoldsNoMedia) {
  const Album owner = makeAlbum("Trip");
  SyncedAlbumUpsertOptions exact;
  exact.preserveExactTitle = true;
  auto displacedRow = row("svc-1", "Trip");
  displacedRow.isFavorite = true;
  const Album displaced = run(repository_->upsertSyncedAlbum(displacedRow, exact));
  ASSERT_EQ(displaced.directoryPath, album("Trip (2)"));
  writeFile(album("Trip (2)") + "/late.jpg", "photo");
  // Taken after the setup's own writes, so that a record written by the refused merge would show
  // as a changed length.
  const auto lengthBefore = boxLength();
  EXPECT_EQ(run(repository_->mergeDisplacedAlbum("svc-1", owner.id)), std::nullopt);
  EXPECT_EQ(boxLength(), lengthBefore);
  EXPECT_TRUE(stored(owner.id));

  fs::remove(album("Trip (2)") + "/late.jpg");
  // The merged record joins both sides: id and favourite mark from the displaced album, folder and
  // linked storage from the owner. The owner's old record and the emptied folder are gone
  // afterwards.
  const auto merged = run(repository_->mergeDisplacedAlbum("svc-1", owner.id));
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->id, "svc-1");
  EXPECT_EQ(merged->directoryPath, album("Trip"));
  EXPECT_TRUE(merged->isFavorite);
  EXPECT_EQ(merged->storageType, AlbumStorageType::linked);
  EXPECT_FALSE(stored(owner.id));
  EXPECT_FALSE(fs::exists(album("Trip (2)")));
}

// Kept holds a photo beside two marker files, so the markers go and the folder stays. Gone holds
// nothing but a marker, so its folder goes too.
TEST_F(SyncAlbumsTest, DeletingASyncedAlbumSparesFilesThatAreNotMarkers) {
  run(repository_->upsertSyncedAlbum(row("svc-1", "Kept")));
  writeFile(album("Kept") + "/photo.jpg", "photo");
  writeFile(album("Kept") + "/.nomedia", "");
  writeFile(album("Kept") + "/Thumbs.db", "");
  run(repository_->upsertSyncedAlbum(row("svc-2", "Gone")));
  writeFile(album("Gone") + "/.DS_Store", "");
  run(repository_->deleteSyncedAlbum("svc-1"));
  run(repository_->deleteSyncedAlbum("svc-2"));
  // An id without a record has to pass quietly.
  run(repository_->deleteSyncedAlbum("unknown"));
  EXPECT_FALSE(stored("svc-1"));
  EXPECT_FALSE(stored("svc-2"));
  EXPECT_EQ(namesIn(album("Kept")), std::set<std::string>{"photo.jpg"});
  EXPECT_FALSE(fs::exists(album("Gone")));
  EXPECT_TRUE(run(repository_->loadRemovedAlbumIds()).empty());

  // A linked album loses only its record.
  const Album linked = makeAlbum("Linked");
  run(repository_->deleteSyncedAlbum(linked.id));
  EXPECT_TRUE(fs::exists(album("Linked") + "/seed.jpg"));
}

struct OrphanCase {
  const char* name;
  bool privateRoot;
  // A claimed row leaves out the marker here, since the upsert that claims the folder writes it.
  std::vector<std::string> files;  // relative to the managed root
  bool claimed;
  bool folderGoes;
  // Compared just for rows whose folder stays.
  std::set<std::string> left;
};

class OrphanedSharedFolders : public SyncAlbumsTest, public ::testing::WithParamInterface<OrphanCase> {};

TEST_P(OrphanedSharedFolders, OnlyMarkerFilesAndEmptiedFoldersGo) {
  const OrphanCase c = GetParam();
  // With neither a configured folder nor a known home the repository falls back to its private
  // root. This has to be set before the root is asked for.
  if (c.privateRoot) {
    configured_ = std::nullopt;
    homeKnown_ = false;
  }
  const std::string root = run(repository_->requireRepositoryRoot());
  // Claiming goes through an upsert, which stores a record for the shared id. That record is what
  // keeps the cleanup away from the marker.
  if (c.claimed) run(repository_->upsertSyncedAlbum(sharedRow("Ours", AlbumShareRole::owner)));
  const std::string folder = root + "/" + kSharedId;
  for (const auto& file : c.files) writeFile(root + "/" + file, file.ends_with(".lumarex-shared") ? kSharedId : "x");
  const auto removed = run(repository_->deleteOrphanedSharedAlbumFolders());
  EXPECT_EQ(removed, c.folderGoes ? std::vector<std::string>{folder} : std::vector<std::string>{});
  EXPECT_EQ(fs::exists(folder), !c.folderGoes);
  if (!c.folderGoes) EXPECT_EQ(namesIn(folder), c.left);
}

// Relative paths, because the root they are joined to differs between the rows.
const std::string kMarker = std::string(kSharedId) + "/.lumarex-shared";
const std::string kPhoto = std::string(kSharedId) + "/IMG_0001.jpg";

// Without a claim the marker goes in either root, and the folder follows if that empties it. The
// row names become test names, so they consist of letters alone.
INSTANTIATE_TEST_SUITE_P(
    Table, OrphanedSharedFolders,
    ::testing::Values(OrphanCase{"StrayMarkerWithPhotos", false, {kMarker, kPhoto}, false, false, {"IMG_0001.jpg"}},
                      OrphanCase{"MarkerOnly", false, {kMarker}, false, true, {}},
                      OrphanCase{"Claimed", false, {kPhoto}, true, false, {".lumarex-shared", "IMG_0001.jpg"}},
                      OrphanCase{"PrivateRootMarkerOnly", true, {kMarker}, false, true, {}},
                      OrphanCase{"PrivateRootWithPhotos", true, {kMarker, kPhoto}, false, false, {"IMG_0001.jpg"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncAlbumsTest, OrphanCleanupWithoutAManagedRootFindsNothing) {
  configured_ = std::nullopt;
  homeKnown_ = false;
  const std::string privateRoot = run(repository_->requireRepositoryRoot());
  // The path was handed out a moment ago but no folder is left there. The cleanup has to answer
  // with an empty list instead of failing on it.
  fs::remove_all(privateRoot);
  EXPECT_TRUE(run(repository_->deleteOrphanedSharedAlbumFolders()).empty());
}

TEST_F(SyncAlbumsTest, OperationsCalledBeforeAPurgeAreRefusedAndWriteNothing) {
  const Album trip = makeAlbum("Trip");
  std::vector<Task<void>> calls;
  // The calls are made here but run after the purge, and it is the time of the call that decides.
  // The lambdas turn tasks with a result into Task<void> so that they fit one vector; the inner
  // task is a parameter, which keeps it alive in the coroutine's frame.
  calls.push_back(
      [](Task<Album> t) -> Task<void> { co_await std::move(t); }(repository_->upsertSyncedAlbum(row("svc-1", "New"))));
  calls.push_back([](Task<std::optional<Album>> t) -> Task<void> {
    co_await std::move(t);
  }(repository_->rekeyAlbum(trip.id, "svc-2")));
  calls.push_back(repository_->deleteSyncedAlbum(trip.id));
  calls.push_back(repository_->recordDeviceFolders({{trip.id, std::string("camera")}}));
  // Ending the session takes the lock's token, so it is done inside withStoreLock and completes
  // before the waiting calls are run.
  run(repository_->withStoreLock([&](AlbumStore::Locked& locked) -> Task<void> {
    repository_->endStoreSession(locked);
    co_return;
  }));
  const auto length = boxLength();
  for (auto& call : calls) EXPECT_THROW(run(std::move(call)), AlbumStorePurgedException);
  EXPECT_EQ(boxLength(), length);
  EXPECT_TRUE(stored(trip.id));
  EXPECT_FALSE(fs::exists(album("New")));

  // Called after the purge, they run.
  run(repository_->recordDeviceFolders({{trip.id, std::string("camera")}}));
  EXPECT_EQ(stored(trip.id)->deviceFolder, "camera");
}

// A missing folder may be made again when a living neighbour shows that its parent is really
// there. While Trip exists, Gone beside it qualifies; once Trip is removed it does not.
TEST_F(SyncAlbumsTest, AMissingFolderIsMadeAgainOnlyBesideALiveAlbumFolder) {
  const Album trip = makeAlbum("Trip");
  Album gone = trip;
  gone.id = "gone";
  gone.directoryPath = album("Gone");
  EXPECT_TRUE(run(repository_->albumFolderMayBeMadeAgain(gone)));
  fs::remove_all(album("Trip"));
  EXPECT_FALSE(run(repository_->albumFolderMayBeMadeAgain(gone)));
  gone.directoryPath = std::nullopt;
  EXPECT_FALSE(run(repository_->albumFolderMayBeMadeAgain(gone)));
  const auto privateRoot = run(repository_->libraryRoots()).privateRoot;
  ASSERT_TRUE(privateRoot);
  fs::create_directories(*privateRoot);
  // Below the private root the existence of the root itself is enough, with no album folder beside
  // it.
  gone.directoryPath = *privateRoot + "/Gone";
  EXPECT_TRUE(run(repository_->albumFolderMayBeMadeAgain(gone)));
  // A path outside the library's roots is refused.
  gone.directoryPath = home_ / "elsewhere/Gone";
  EXPECT_FALSE(run(repository_->albumFolderMayBeMadeAgain(gone)));
  // No system camera folder is known in this setup, so linking one has nothing to work on and
  // gives nullopt.
  EXPECT_EQ(run(repository_->systemCameraFolderPath()), std::nullopt);
  EXPECT_EQ(run(repository_->linkCameraFolderAlbum("svc", {}, "Camera")), std::nullopt);
}

}  // namespace
}  // namespace lumarex
