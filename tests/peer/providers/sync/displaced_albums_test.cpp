// Displaced albums over a real library: a synced album whose account album
// really lives in a folder of the albums root is merged into it when that is
// safe, its records following the files there; otherwise both albums are
// held. Also the two small pieces the owed downloads share.
#include <gtest/gtest.h>

#include "peer/providers/sync/adoption_fixture.hpp"
#include "peer/providers/sync/download_fixture.hpp"
#include "providers/settings_provider.hpp"
#include "providers/sync/owed_work.hpp"
#include "repositories/albums/synced_album_upserts.hpp"
#include "unit/providers/sync/memory_sync_state_store.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Both contents are ten bytes long, so size cannot tell the files apart and a match has to come
// from the checksum.
const std::string kA = "AAAAAAAAAA";
const std::string kB = "BBBBBBBBBB";

// The helpers that build a scene are public because the lambdas in the table of HoldCase call them
// from outside the class.
class DisplacedTest : public AdoptionTest {
 public:
  // An unsynced folder directly in the albums root, found by discovery.
  Album rootFolder(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
    // The folder and its files are written straight to disk, and loadAlbums then finds them. The
    // album gets a local id this way and has no entry in state.albumRecords.
    const std::string folder = library->albumsFolder() + "/" + name;
    fs::create_directories(folder);
    for (const auto& [file, content] : files) std::ofstream(folder + "/" + file, std::ios::binary) << content;
    for (const Album& album : drive(library->albums->loadAlbums())) {
      if (album.directoryPath == folder) return album;
    }
    // A fatal assertion cannot be used in a function that returns a value, so the failure is noted
    // and an empty album handed back.
    ADD_FAILURE() << "no album over " << folder;
    return {};
  }
  // The synced album "Trip" of the account, in a folder the library made.
  Album syncedTrip(const std::string& id = "svc-1") {
    SyncedAlbumRow row{.albumId = id, .title = "Trip"};
    const Album made = drive(library->albums->upsertSyncedAlbum(row, {.preserveExactTitle = true}));
    // The record under the account's id, together with the entry in albumsById, is what makes the
    // album a synced one for the engine.
    state.albumRecords[id] = SyncAlbumRecord{.signature = "Trip|false|false"};
    state.albumsById[id] = made;
    return made;
  }
  SyncMediaRecord recordIn(const std::string& id, const Album& album, const std::string& name,
                           std::optional<std::string> checksum) {
    SyncMediaRecord record{.clientMediaId = id, .albumId = album.id, .localPath = *album.directoryPath + "/" + name};
    // Written by hand instead of being taken from the file, so a record can be made for a file
    // that does not exist. The middle part is the size and agrees with the ten bytes of kA and kB.
    record.fingerprint = name + "|10|1000";
    record.remoteUpdatedAt = at(serviceNow - 2h);
    record.checksumSha256 = std::move(checksum);
    state.storeRecord(record);
    return record;
  }

 protected:
  // True means that a merge took place; albums that were merely held, or left alone, give false.
  // The defaults look for folders anew and stand for a page that is not the first.
  bool settle(bool rediscover = true, bool startingPage = false) {
    return drive(displaced->settleDisplacedAlbums(run(), changes, rediscover, startingPage));
  }
  static std::string shaOf(const std::string& content) {
    // The checksum helper works on a path, so the content goes through a scratch file that is
    // removed again.
    const std::string path = "/tmp/lumarex-displaced-sum";
    std::ofstream(path, std::ios::binary) << content;
    const std::string sum = sha(path);
    fs::remove(path);
    return sum;
  }
};

TEST_F(DisplacedTest, TripMergesIntoItsRootFolderAndItsRecordsFollowTheFiles) {
  const Album trip = syncedTrip();
  const Album owner = rootFolder("trip", {{"IMG_1.jpg", kA}, {"other.jpg", kB}});
  // The two titles differ only in case, so this makes sure that the synced album did not end up in
  // the owner's folder.
  ASSERT_NE(trip.directoryPath, owner.directoryPath);
  // Three items, three outcomes: the checksum of m1 belongs to IMG_1.jpg, that of m2 to no file,
  // and m3 has no record yet but is owed with the size and checksum of other.jpg.
  const SyncMediaRecord r1 = recordIn("m1", trip, "IMG_1.jpg", shaOf(kA));
  recordIn("m2", trip, "gone.jpg", std::string(64, 'f'));
  oweDownload(state, rowFor(trip, "m3", "other.jpg", 10, shaOf(kB)));
  // With its folder gone the synced album holds no file of its own. A file left in there would
  // stop the merge, as the first hold case shows.
  fs::remove_all(*trip.directoryPath);
  // Points the setting at the id that the merge will drop. Unless the setting is rewritten it
  // names an album that no longer exists.
  drive(settings->settings->setCameraAlbumId(owner.id));
  auto store = std::make_shared<MemorySyncStateStore>();
  // Attached before the merge, so what the merge writes reaches the store that the restarted state
  // reads below.
  persistence->attach(store);

  EXPECT_TRUE(settle());

  ASSERT_TRUE(state.albumsById.contains("svc-1"));
  // The merged album combines both: the account's id survives with the folder of the root album,
  // and the owner's local id disappears.
  EXPECT_EQ(state.albumsById.at("svc-1").directoryPath, owner.directoryPath);
  EXPECT_FALSE(state.albumsById.contains(owner.id));
  EXPECT_EQ(settings->settings->cameraAlbumId(), "svc-1") << "the settings follow the album";
  ASSERT_NE(state.record("m1"), nullptr);
  EXPECT_EQ(state.record("m1")->localPath, *owner.directoryPath + "/IMG_1.jpg");
  EXPECT_EQ(state.record("m1")->albumId, "svc-1");
  EXPECT_EQ(state.record("m2"), nullptr) << "no file of its bytes: it comes down again";
  ASSERT_TRUE(state.owedDownloads().contains("m2"));
  // The owed row is rebuilt from the dropped record, so the file's name is taken from its old
  // path.
  EXPECT_EQ(state.owedDownloads().at("m2").item.originalFilename, "gone.jpg");
  EXPECT_FALSE(state.owedDownloads().contains("m3")) << "the owed file was found in the folder";
  ASSERT_NE(state.record("m3"), nullptr);
  EXPECT_EQ(state.record("m3")->localPath, *owner.directoryPath + "/other.jpg");
  // The replay is asked for but has not begun. The next test shows the case where none is needed.
  EXPECT_TRUE(state.adoptionReplay);
  EXPECT_FALSE(state.adoptionReplayStarted);
  EXPECT_TRUE(changes.albumIds().contains("svc-1"));
  EXPECT_TRUE(state.displacedUploadHolds.empty());
  EXPECT_TRUE(state.displacedDownloadHolds.empty());
  EXPECT_TRUE(fs::exists(*owner.directoryPath + "/IMG_1.jpg")) << "nothing local is deleted";

  // What a restart reads back carries the album's new identity, and the
  // next pull finds the item in step: nothing to fetch, nothing renamed.
  SyncEngineState restarted;
  // A second persistence over a fresh state reads the same store, so these checks cover what was
  // written and not what is still in memory.
  SyncStatePersistence reader(restarted, time);
  reader.attach(store);
  reader.restoreState();
  ASSERT_NE(restarted.record("m1"), nullptr);
  EXPECT_EQ(restarted.record("m1")->albumId, "svc-1");
  EXPECT_EQ(restarted.record("m1")->localPath, *owner.directoryPath + "/IMG_1.jpg");
  EXPECT_EQ(restarted.record("m2"), nullptr);

  SyncMediaRow row = mediaRow("m1", 2h, "IMG_1.jpg");
  row.clientAlbumId = "svc-1";
  row.checksumSha256 = r1.checksumSha256;
  // Equals the remote time that recordIn gave m1, and the checksum is the same too. The row lies
  // inside the three-hour window, so the pull does see it and still has nothing to do.
  row.updatedAt = serviceNow - 2h;
  addMedia(row);
  state.lastManifestAt = at(serviceNow - 3h);
  pullOnce();
  EXPECT_TRUE(state.pullQueue.empty());
  EXPECT_EQ(state.record("m1")->localPath, *owner.directoryPath + "/IMG_1.jpg");
  EXPECT_EQ(namesIn(*owner.directoryPath), (std::vector<std::string>{"IMG_1.jpg", "other.jpg"}));
}

TEST_F(DisplacedTest, AMergeOnTheFirstPageOfAWholeWindowAsksForNoReplay) {
  const Album trip = syncedTrip();
  rootFolder("trip", {{"IMG_1.jpg", kA}});
  fs::remove_all(*trip.directoryPath);
  // The second flag says that this is the first page of a whole window. The rows of the merged
  // album are still to come in it, so reading them again is not asked for.
  EXPECT_TRUE(settle(true, true));
  EXPECT_FALSE(state.adoptionReplay);
}

TEST_F(DisplacedTest, AFolderThatCannotBeScannedAtTheMergeLosesNoFile) {
  const Album trip = syncedTrip();
  const Album owner = rootFolder("trip", {{"IMG_1.jpg", kA}});
  recordIn("m1", trip, "IMG_1.jpg", shaOf(kA));
  fs::remove_all(*trip.directoryPath);
  // Set after rootFolder has returned, so the folder has already been found and the failure meets
  // the merge itself.
  folderScanner.fail = true;
  EXPECT_TRUE(settle());
  // The merge still goes through, but without a scan no file can be matched to m1. Its record
  // gives way to an owed download, and the file on disk is left alone.
  EXPECT_EQ(state.record("m1"), nullptr);
  EXPECT_TRUE(state.owedDownloads().contains("m1")) << "its file comes down again";
  EXPECT_TRUE(fs::exists(*owner.directoryPath + "/IMG_1.jpg"));
}

struct HoldCase {
  const char* name;
  // Sets the scene; answers the ids of the owner folders made.
  std::function<std::vector<std::string>(DisplacedTest&, const Album& trip)> scene;
  bool ownersHeldAsNew;
};

// GoogleTest finds this overload by argument type and prints the case's name in a failure message
// instead of the raw bytes of the struct.
void PrintTo(const HoldCase& c, std::ostream* out) {
  *out << c.name;
}

class DisplacedHolds : public DisplacedTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(DisplacedHolds, BothAlbumsAreHeldAndNothingIsMerged) {
  // The synced album comes first and is handed to the scene, which decides what becomes of its
  // folder.
  const Album trip = syncedTrip();
  const std::vector<std::string> owners = GetParam().scene(*this, trip);
  EXPECT_FALSE(settle());
  EXPECT_TRUE(state.albumsById.contains(trip.id));
  EXPECT_TRUE(state.displacedUploadHolds.contains(trip.id));
  // Exactly one id: downloads wait for the account's album alone, while uploads wait for both
  // sides and the root folders may not go up as new albums either.
  EXPECT_EQ(state.displacedDownloadHolds, SyncIds{trip.id});
  for (const std::string& owner : owners) {
    EXPECT_TRUE(state.displacedUploadHolds.contains(owner));
    EXPECT_TRUE(state.displacedNewAlbumHolds.contains(owner));
  }
  EXPECT_FALSE(state.adoptionReplay);
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplacedHolds,
                         ::testing::Values(HoldCase{"TheDisplacedFolderStillHoldsAFile",
                                                    [](DisplacedTest& t, const Album& trip) {
                                                      // A file in the displaced folder, unknown to the
                                                      // records, is enough to hold both albums, since the
                                                      // merge would leave it behind.
                                                      std::ofstream(*trip.directoryPath + "/late.jpg") << "photo";
                                                      return std::vector{t.rootFolder("trip", {{"IMG_1.jpg", kA}}).id};
                                                    }},
                                           HoldCase{"ARecordStillPointsAtAnExistingFile",
                                                    [](DisplacedTest& t, const Album& trip) {
                                                      const Album owner = t.rootFolder("trip", {{"IMG_1.jpg", kA}});
                                                      SyncMediaRecord record =
                                                          t.recordIn("m1", trip, "IMG_1.jpg", std::nullopt);
                                                      // The helper builds its path in the displaced
                                                      // folder, so the record is stored a second time
                                                      // under the same id, now naming a file that exists
                                                      // in the owner's folder.
                                                      record.localPath = *owner.directoryPath + "/IMG_1.jpg";
                                                      t.state.storeRecord(record);
                                                      fs::remove_all(*trip.directoryPath);
                                                      return std::vector{owner.id};
                                                    }},
                                           HoldCase{
                                               "TwoRootFoldersAnswerToTheTitle",
                                               [](DisplacedTest& t, const Album& trip) {
                                                 fs::remove_all(*trip.directoryPath);
                                                 const std::string first = t.rootFolder("trip", {{"a.jpg", kA}}).id;
                                                 // Both names equal "Trip" when case is ignored, so
                                                 // there is no single owner to merge into, and both
                                                 // ids are returned to be checked as held.
                                                 return std::vector{first, t.rootFolder("TRIP", {{"b.jpg", kB}}).id};
                                               }}),
                         [](const ::testing::TestParamInfo<HoldCase>& info) { return std::string(info.param.name); });

TEST_F(DisplacedTest, AFolderWaitingForDeletionOrNestedDeeperNeverPairs) {
  const Album trip = syncedTrip();
  const Album owner = rootFolder("trip", {{"IMG_1.jpg", kA}});
  // One level below the albums root, so it is no candidate although its name fits the title
  // exactly.
  fs::create_directories(library->albumsFolder() + "/deeper/Trip");
  // Takes the only folder in the root out of the choice. With no candidate left nothing is held
  // either, unlike the cases above where a candidate exists but cannot be merged.
  state.pendingAlbumDeletions.insert(owner.id);
  fs::remove_all(*trip.directoryPath);
  EXPECT_FALSE(settle());
  EXPECT_TRUE(state.displacedUploadHolds.empty());
  EXPECT_TRUE(state.displacedDownloadHolds.empty());
  EXPECT_TRUE(state.albumsById.contains(trip.id));
}

TEST_F(DisplacedTest, AFolderNamedLikeAFailedAccountAlbumWaits) {
  const Album folder = rootFolder("Summer", {{"a.jpg", kA}});
  // The account's album could not be made here, so there is no local album to pair with. The title
  // differs from the folder's name only in case and still matches.
  SyncAlbumManifestItem failed{.clientAlbumId = "svc-9", .title = "summer"};
  state.putFailedAlbumRow(failed);
  EXPECT_FALSE(settle());
  // Only the folder waits. No download is held, because svc-9 has no local album.
  EXPECT_EQ(state.displacedUploadHolds, SyncIds{folder.id});
  EXPECT_EQ(state.displacedNewAlbumHolds, SyncIds{folder.id});
}

// One row of the table for owedSettled, which says whether an owed download needs no more work.
struct SettledCase {
  const char* name;
  OwedKind kind;
  // The record's remote time against the row's; none: no record.
  std::optional<std::chrono::seconds> recordAfterRow;
  // Gives the record an empty remote time. recordAfterRow must still hold a value then, since
  // without one no record is stored at all; its number is not used.
  bool placeholder;
  bool settled;
};

void PrintTo(const SettledCase& c, std::ostream* out) {
  *out << c.name;
}

class OwedSettledTable : public ::testing::TestWithParam<SettledCase> {};

TEST_P(OwedSettledTable, Answers) {
  const SettledCase& c = GetParam();
  SyncEngineState state;
  // A fixed instant keeps the cases independent of the day they run on and differs from the empty
  // time of a placeholder.
  const SyncTime rowTime = localtime::fromClock(std::chrono::system_clock::time_point(std::chrono::hours(500000)));
  OwedDownload owed{.item = {.clientMediaId = "m1", .clientAlbumId = "a1", .updatedAt = rowTime}, .kind = c.kind};
  if (c.recordAfterRow) {
    SyncMediaRecord record{.clientMediaId = "m1", .albumId = "a1", .localPath = "/x/m1.jpg"};
    // For example, MissingWithOlderRecord stores a time one second before the row's, and
    // ConflictWithRecord one five seconds before it.
    record.remoteUpdatedAt = c.placeholder ? SyncTime{} : rowTime + *c.recordAfterRow;
    state.storeRecord(record);
  }
  EXPECT_EQ(owedSettled(state, owed), c.settled);
}

// A conflict is settled without a record or with one that has a real remote time, even an older
// one. A missing file needs a record as new as the row: equal times settle it, one second less
// does not. A placeholder settles neither kind.
INSTANTIATE_TEST_SUITE_P(
    Cases, OwedSettledTable,
    ::testing::Values(SettledCase{"ConflictWithoutRecord", OwedKind::conflict, std::nullopt, false, true},
                      SettledCase{"ConflictWithPlaceholder", OwedKind::conflict, std::chrono::seconds(0), true, false},
                      SettledCase{"ConflictWithRecord", OwedKind::conflict, std::chrono::seconds(-5), false, true},
                      SettledCase{"MissingWithoutRecord", OwedKind::missing, std::nullopt, false, false},
                      SettledCase{"MissingWithEqualRecord", OwedKind::missing, std::chrono::seconds(0), false, true},
                      SettledCase{"MissingWithOlderRecord", OwedKind::missing, std::chrono::seconds(-1), false, false},
                      SettledCase{"MissingWithPlaceholder", OwedKind::missing, std::chrono::seconds(0), true, false}),
    [](const ::testing::TestParamInfo<SettledCase>& info) { return std::string(info.param.name); });

TEST(OwedItemFromRecord, APlaceholderGivesNoSizeAndAVideoItsKind) {
  // The extension is in capitals and must still be recognised as a video.
  SyncMediaRecord record{.clientMediaId = "m1", .albumId = "a1", .localPath = "/lib/Trip/clip.MOV"};
  // This fingerprint stands for an upload still to come and carries no size, so the row gets 0
  // rather than a number read out of it.
  record.fingerprint = std::string(kPendingUploadFingerprint);
  record.checksumSha256 = "sum";
  const SyncMediaManifestItem row = owedItemFromRecord(record);
  EXPECT_EQ(row.sizeBytes, 0);
  EXPECT_EQ(row.mediaKind, "video");
  EXPECT_EQ(row.originalFilename, "clip.MOV");
  EXPECT_EQ(row.clientAlbumId, "a1");
  EXPECT_EQ(row.checksumSha256, "sum");
  EXPECT_FALSE(row.quickHash);

  record.localPath = "/lib/Trip/notes.xyz";
  // The size is the middle part of the fingerprint, here 42. An unknown extension falls back to
  // the general binary type and to the kind "image".
  record.fingerprint = "notes.xyz|42|1000";
  const SyncMediaManifestItem other = owedItemFromRecord(record);
  EXPECT_EQ(other.sizeBytes, 42);
  EXPECT_EQ(other.mimeType, "application/octet-stream");
  EXPECT_EQ(other.mediaKind, "image");
}

}  // namespace
}  // namespace lumarex::testing
