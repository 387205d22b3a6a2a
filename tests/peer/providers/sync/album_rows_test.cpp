// The album rows of the manifest applied to a real library: adoption of a
// never-synced album, new albums, changes of title and role, deletions that
// spare the user's own files, and media rows that come back with their album.
#include <gtest/gtest.h>

#include "peer/providers/sync/manifest_pull_fixture.hpp"
#include "providers/sync/sync_fingerprint.hpp"

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;
using test_service::SyncAlbumRow;

// Each test puts rows into the service's library, pulls with pullOnce and then compares two
// things: the albums the real library stores, and what the engine state remembers of them. A pull
// has to keep the two in step, so a change to one side needs its check on the other.
class AlbumRowsTest : public ManifestPullTest {
 protected:
  void SetUp() override {
    ManifestPullTest::SetUp();
    // Starts with no album known to the state, whatever the base SetUp put there. Tests that need
    // a known album bring it in themselves.
    state.albumsById.clear();
    // The window opens three hours back, so a row stamped 60 seconds or two hours before
    // serviceNow falls inside it and reaches the next pull.
    state.lastManifestAt = at(serviceNow - 3h);
  }
  // Rows are keyed by their id, so adding the same id again replaces the earlier row. A larger
  // `ago` makes an older row and must stay under the three hours set in SetUp.
  void addAlbumRow(std::string id, std::string title, std::chrono::seconds ago = 60s) {
    SyncAlbumRow row;
    row.clientAlbumId = std::move(id);
    row.title = std::move(title);
    row.updatedAt = serviceNow - ago;
    serviceRows([&](test_service::SyncLibrary& rows) { rows.albums[row.clientAlbumId] = row; });
  }
  // Call it with an id that addAlbumRow has put there. The stamp is set after `change` has run, so
  // an updatedAt written by the callback is overwritten.
  void changeAlbumRow(const std::string& id, const std::function<void(SyncAlbumRow&)>& change) {
    serviceRows([&](test_service::SyncLibrary& rows) {
      change(rows.albums[id]);
      // The next window starts where the last one ended, at this instant.
      rows.albums[id].updatedAt = serviceNow;
    });
  }
  // Asks the library itself and not state.albumsById, so a test can tell an album that was really
  // stored from one the state merely lists.
  std::vector<Album> storedAlbums() { return drive(library->albums->loadAlbums()); }
  // Answers a copy, or nullopt when the library has no album of that id. Tests use the empty
  // answer as proof that an id is gone.
  std::optional<Album> stored(const std::string& id) {
    for (const Album& album : storedAlbums()) {
      if (album.id == id) return album;
    }
    return std::nullopt;
  }
  // A record of a file of `album` in step with what is on disk now.
  void recordFile(const std::string& mediaId, const Album& album, const std::string& name) {
    // The album must have a folder and the file must already be written, since both optional
    // values below are dereferenced unchecked.
    SyncMediaRecord record;
    record.clientMediaId = mediaId;
    record.albumId = album.id;
    record.localPath = *album.directoryPath + "/" + name;
    // The fingerprint is taken at this moment. A later write to the file leaves the record behind
    // the disk, which is how the tombstone test makes an edited file.
    record.fingerprint = *drive(fingerprintForPath(fileAccess, state.albumsById, record.localPath, album.id));
    record.remoteUpdatedAt = at(serviceNow - 2h);
    state.storeRecord(record);
  }
};

TEST_F(AlbumRowsTest, ANeverSyncedAlbumOfTheSameTitleTakesTheAccountsIdAndItsRecordsFollow) {
  const Album trip = realAlbum("Trip", {{"IMG_1.jpg", "0123456789"}});
  recordFile("m1", trip, "IMG_1.jpg");
  // The setup has already stored a record for m1. Emptying the touched ids and taking the marks
  // here lets the last two checks speak of the pull alone.
  state.reconcile.active = true;
  state.clearReconcileTouched();
  (void)state.takeMarks();
  addAlbumRow("srv-trip", "Trip");

  pullOnce();
  const std::optional<Album> adopted = stored("srv-trip");
  ASSERT_TRUE(adopted);
  EXPECT_FALSE(stored(trip.id));
  EXPECT_EQ(adopted->directoryPath, trip.directoryPath) << "the folder is not renamed";
  EXPECT_TRUE(exists(*adopted, "IMG_1.jpg"));
  EXPECT_EQ(state.adoptedAlbumCount, 0) << "the adoption was counted and taken by the replay request";
  EXPECT_FALSE(state.adoptionReplay) << "adopted on the first page of a whole window: no replay";
  EXPECT_TRUE(state.albumsById.contains("srv-trip"));
  EXPECT_FALSE(state.albumsById.contains(trip.id));
  EXPECT_TRUE(state.albumRecords.contains("srv-trip"));
  ASSERT_NE(state.record("m1"), nullptr);
  EXPECT_EQ(state.record("m1")->albumId, "srv-trip");
  EXPECT_TRUE(state.marks().dirtyMediaIds.contains("m1")) << "the re-keyed record is written";
  EXPECT_FALSE(state.reconcileTouched().contains("m1")) << "the item itself did not change";
}

// An album renamed here after its folder was made is still found by the
// folder's name: it takes the account's id and title, keeps its folder and
// files, and its records follow.
TEST_F(AlbumRowsTest, ANeverSyncedAlbumWhoseFolderIsNamedForTheTitleTakesTheAccountsId) {
  const Album made = realAlbum("Trip", {{"IMG_1.jpg", "0123456789"}});
  const Album renamed = drive(library->albums->updateAlbumById(made.id, [](const Album& album) {
    Album changed = album;
    changed.title = "Road trip";
    return changed;
  }));
  // The case means something only if the new title left the folder where it was: the row's "Trip"
  // must match the folder name while the album's title is "Road trip".
  ASSERT_EQ(renamed.directoryPath, made.directoryPath);
  state.albumsById[made.id] = renamed;
  recordFile("m1", renamed, "IMG_1.jpg");
  addAlbumRow("srv-trip", "Trip");

  pullOnce();
  const std::optional<Album> adopted = stored("srv-trip");
  ASSERT_TRUE(adopted);
  EXPECT_FALSE(stored(made.id));
  EXPECT_EQ(adopted->directoryPath, made.directoryPath) << "the folder is not renamed";
  EXPECT_EQ(adopted->title, "Trip");
  EXPECT_TRUE(exists(*adopted, "IMG_1.jpg"));
  EXPECT_EQ(state.adoptedAlbumCount, 0) << "the adoption was counted and taken by the replay request";
  EXPECT_FALSE(state.albumsById.contains(made.id));
  ASSERT_NE(state.record("m1"), nullptr);
  EXPECT_EQ(state.record("m1")->albumId, "srv-trip");
}

TEST_F(AlbumRowsTest, ATitleTwoAccountAlbumsShareAdoptsNothing) {
  const Album trip = realAlbum("Trip", {});
  addAlbumRow("srv-1", "Trip", 60s);
  // Differs from "Trip" in case and by a trailing space and still counts as the same title. With
  // two claimants neither gets the local album, so three albums stand at the end: the local one,
  // srv-1 and srv-2.
  addAlbumRow("srv-2", "trip ", 50s);

  pullOnce();
  EXPECT_TRUE(stored(trip.id)) << "the local album keeps its id";
  EXPECT_EQ(state.adoptedAlbumCount, 0);
  EXPECT_TRUE(stored("srv-1"));
  EXPECT_TRUE(stored("srv-2"));
}

TEST_F(AlbumRowsTest, TitleAndRoleChangesReachTheLocalAlbum) {
  addAlbumRow("srv-a", "Trip");
  pullOnce();
  ASSERT_TRUE(stored("srv-a"));
  // Copied by value, because the next pull replaces the signature that it is compared with.
  const std::string before = state.albumRecords.at("srv-a").signature;

  changeAlbumRow("srv-a", [](SyncAlbumRow& row) {
    row.title = "Summer";
    // The role travels as text. The local album must end up with both the shared flag and the
    // matching enum value.
    row.sharedRole = "viewer";
  });
  pullOnce();
  const std::optional<Album> after = stored("srv-a");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->title, "Summer");
  EXPECT_TRUE(after->shared);
  EXPECT_EQ(after->sharedRole, AlbumShareRole::viewer);
  EXPECT_NE(state.albumRecords.at("srv-a").signature, before);
}

TEST_F(AlbumRowsTest, MediaRowsOfAHiddenAlbumComeBackWhenItShows) {
  // The leading dot makes the album a hidden one, so its media row is set aside with the reason
  // hiddenAlbum instead of being downloaded.
  addAlbumRow("srv-a", ".private");
  SyncMediaRow row = mediaRow("m1", 30s);
  row.clientAlbumId = "srv-a";
  addMedia(row);
  pullOnce();
  ASSERT_TRUE(state.excludedRows().contains("m1"));
  EXPECT_EQ(state.excludedRows().at("m1").reason, ExcludedReason::hiddenAlbum);

  // Only the album row is stamped anew; the media row stays as it was. The download owed
  // afterwards therefore follows from the album's change of title, not from a change of the item.
  changeAlbumRow("srv-a", [](SyncAlbumRow& album) { album.title = "Private"; });
  pullOnce();
  EXPECT_FALSE(state.excludedRows().contains("m1"));
  EXPECT_TRUE(state.owedDownloads().contains("m1")) << "revived rows are owed downloads";
}

// What the album's folder holds when the deletion arrives.
enum class Inside { syncedOnly, editedSyncedFile, userAddedFile, unreadable };

// The two flags are the expected outcome: whether IMG_1.jpg has left the folder, and whether an
// album still stands over that folder.
struct DeletionCase {
  const char* name;
  Inside inside;
  bool syncedFileTrashed;
  bool albumKept;
};

class AlbumTombstone : public AlbumRowsTest, public ::testing::WithParamInterface<DeletionCase> {};

// The order matters: a first pull makes the album and its folder, then the synced file and its
// record are set up, then the case disturbs the folder, and last the deletion is pulled.
TEST_P(AlbumTombstone, RemovesTheSyncedFilesAndSparesTheUsers) {
  const DeletionCase& c = GetParam();
  addAlbumRow("srv-a", "Trip", 2h);
  pullOnce();
  const std::optional<Album> album = stored("srv-a");
  ASSERT_TRUE(album && album->directoryPath);
  // The temporary stream closes at the end of the statement, so the ten bytes are on disk before
  // recordFile takes the fingerprint.
  std::ofstream(*album->directoryPath + "/IMG_1.jpg") << "0123456789";
  recordFile("m1", *album, "IMG_1.jpg");
  switch (c.inside) {
    case Inside::syncedOnly:
      break;
    case Inside::editedSyncedFile:
      // Grows the file from 10 to 14 bytes after its record was made. It no longer matches its
      // fingerprint, so it counts as the user's and stays.
      std::ofstream(*album->directoryPath + "/IMG_1.jpg", std::ios::app) << "more";
      break;
    case Inside::userAddedFile:
      // A file without a record is the user's own. The synced file beside it still goes, but the
      // album is kept for this one.
      std::ofstream(*album->directoryPath + "/IMG_2.jpg") << "mine";
      break;
    case Inside::unreadable:
      std::ofstream(*album->directoryPath + "/IMG_2.jpg") << "mine";
      // With the scan failing nobody can tell what is left in the folder, so the album has to be
      // kept.
      folderScanner.fail = true;
      break;
  }
  // A deletion is a stamp on a row that stays in the service's library. The helper also renews
  // updatedAt, which brings the row into the next window.
  changeAlbumRow("srv-a", [&](SyncAlbumRow& row) { row.deletedAt = serviceNow - 1s; });

  pullOnce();
  EXPECT_EQ(!exists(*album, "IMG_1.jpg"), c.syncedFileTrashed);
  // The record goes in all four cases, also where the edited file itself stays on disk.
  EXPECT_EQ(state.record("m1"), nullptr);
  EXPECT_FALSE(state.albumRecords.contains("srv-a"));
  EXPECT_FALSE(stored("srv-a")) << "the service's id is gone";
  EXPECT_TRUE(state.serverDeletedAlbumIds().contains("srv-a"));
  const auto albums = storedAlbums();
  // Looks for the folder and not the id, because srv-a is gone in every case and a kept album goes
  // on under another id.
  const auto kept = std::find_if(albums.begin(), albums.end(),
                                 [&](const Album& a) { return a.directoryPath == album->directoryPath; });
  EXPECT_EQ(kept != albums.end(), c.albumKept);
  if (c.albumKept) {
    EXPECT_TRUE(std::filesystem::exists(*album->directoryPath));
    EXPECT_TRUE(state.albumsById.contains(kept->id)) << "kept under a new id";
  }
}

// The flags read: synced file removed, album kept. In EditedHere the file stays and keeps the
// album; in SyncedFilesOnly nothing is left inside, so the album goes too.
INSTANTIATE_TEST_SUITE_P(Albums, AlbumTombstone,
                         ::testing::Values(DeletionCase{"SyncedFilesOnly", Inside::syncedOnly, true, false},
                                           DeletionCase{"EditedHere", Inside::editedSyncedFile, false, true},
                                           DeletionCase{"FileOfTheUsers", Inside::userAddedFile, true, true},
                                           DeletionCase{"FolderScanFails", Inside::unreadable, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AlbumRowsTest, ADeletedSharedAlbumLosesItsEntryAndLeavesItsFolder) {
  addAlbumRow("srv-s", "Shared trip", 2h);
  changeAlbumRow("srv-s", [](SyncAlbumRow& row) { row.sharedRole = "collaborator"; });
  pullOnce();
  const std::optional<Album> album = stored("srv-s");
  ASSERT_TRUE(album && album->directoryPath);
  // Written without a record, like the user's file in the tombstone cases. There the album was
  // kept under a new id; here it had a shared role, so its entry goes while the file stays.
  std::ofstream(*album->directoryPath + "/IMG_9.jpg") << "theirs";

  changeAlbumRow("srv-s", [&](SyncAlbumRow& row) { row.deletedAt = serviceNow - 1s; });
  pullOnce();
  EXPECT_FALSE(stored("srv-s"));
  EXPECT_TRUE(exists(*album, "IMG_9.jpg"));
}

TEST_F(AlbumRowsTest, AnAlbumRowThatFailsIsKeptHoldsTheWindowAndIsRetried) {
  drive(library->albumsState->load());
  // No album folder can be made while a file stands where the folder goes.
  std::filesystem::remove_all(library->albumsFolder());
  std::ofstream(library->albumsFolder()) << "in the way";
  addAlbumRow("srv-a", "Trip");
  // Copied before the pull, since a run that succeeds moves it on to serviceNow.
  const auto lastWindowEnd = state.lastManifestAt;

  pullOnce();
  // The failed row is remembered in the state, and the end of the window does not move past it.
  // Both are needed for the row to come round again.
  EXPECT_TRUE(state.failedAlbumRows().contains("srv-a"));
  EXPECT_EQ(state.itemFailuresInRun, 1);
  EXPECT_EQ(state.lastManifestAt, lastWindowEnd) << "the window is read again";
  EXPECT_EQ(state.pullFailureStreak, 1);
  EXPECT_FALSE(stored("srv-a"));

  // The file has to go first, because create_directories cannot make a folder where a file stands.
  std::filesystem::remove(library->albumsFolder());
  std::filesystem::create_directories(library->albumsFolder());
  // The row was not changed on the service in between, so success here comes from the retry. The
  // window end then moves to serviceNow and the streak falls from 1 to 0.
  pullOnce();
  EXPECT_FALSE(state.failedAlbumRows().contains("srv-a"));
  EXPECT_TRUE(stored("srv-a"));
  EXPECT_TRUE(state.albumRecords.contains("srv-a"));
  EXPECT_EQ(state.lastManifestAt, at(serviceNow));
  EXPECT_EQ(state.pullFailureStreak, 0);
}

}  // namespace
}  // namespace lumarex::testing
