// Deletions the service reports, applied by the pull to a real library with
// its real trash: which files go, which stay, and what is owed.
#include <gtest/gtest.h>

#include "peer/providers/sync/manifest_pull_fixture.hpp"
#include "providers/sync/sync_fingerprint.hpp"

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kContent = "0123456789";  // 10 bytes, as the rows say

// What this device knows of the file: a record under the deleted id, nothing at all, that its path
// was restored from the trash, or that a live row of another id has the same file name.
enum class Known { record, noRecord, restored, liveRowUsesName };
// Which hash the deleted row carries. With none, only name and size can tell whether the local
// file is the deleted one.
enum class Content { none, sameQuickHash, otherQuickHash, sameSha, otherSha };
// With unset there is no function to move a file to the trash, so a deletion that should happen
// cannot.
enum class Trash { real, unset };

struct TombstoneCase {
  const char* name;
  Known known;
  Content content;
  std::int64_t sizeBytes;
  Trash trash;
  // Trashed means that the file left the album for the trash. Owed means that it should have but
  // could not, and is remembered for a later try. Both false is a file that stays because the
  // deletion does not clearly mean it.
  bool trashed;
  bool owed;
};

class MediaTombstone : public ManifestPullTest, public ::testing::WithParamInterface<TombstoneCase> {};

TEST_P(MediaTombstone, RemovesOnlyThePlainlyDeletedFile) {
  const TombstoneCase& c = GetParam();
  const Album trip = realAlbum("Trip", {{"IMG_1.jpg", kContent}});
  const std::string path = *trip.directoryPath + "/IMG_1.jpg";
  if (c.trash == Trash::unset) with->trashFileForSync = nullptr;

  SyncMediaRow gone = mediaRow("m1", 60s, "IMG_1.jpg");
  gone.clientAlbumId = trip.id;
  gone.sizeBytes = c.sizeBytes;
  // The checksum is taken off first, so that the row carries just the evidence the case names.
  gone.checksumSha256.reset();
  switch (c.content) {
    case Content::none:
      break;
    case Content::sameQuickHash:
      gone.quickHash = drive(fileAccess.quickHashHex(path));
      break;
    case Content::otherQuickHash:
      gone.quickHash = "00000000";
      break;
    case Content::sameSha:
      gone.checksumSha256 = drive(fileAccess.sha256Hex(path));
      break;
    case Content::otherSha:
      gone.checksumSha256 = std::string(64, '0');
      break;
  }
  gone.deletedAt = serviceNow - 60s;
  addMedia(gone);
  switch (c.known) {
    case Known::record: {
      SyncMediaRow synced = gone;
      synced.deletedAt.reset();
      // The record is an hour old and the deletion a minute, so the deletion is news to this
      // device.
      synced.updatedAt = serviceNow - 1h;
      recordInStep(synced);
      // The record is copied, pointed at the real file and stored again under the same id, so the
      // pull finds the file through it and not by name.
      SyncMediaRecord record = *state.record("m1");
      record.localPath = path;
      state.storeRecord(record);
      break;
    }
    case Known::noRecord:
      break;
    case Known::restored:
      state.restoredPaths.insert(path);
      break;
    case Known::liveRowUsesName: {
      // Bytes of its own on the service, so that its download goes through.
      SyncMediaRow live = mediaRow("m2", 30s, "IMG_1.jpg");
      live.clientAlbumId = trip.id;
      test_service::addMediaAsAnotherClient(service(), accountId(), live, kContent);
      break;
    }
  }
  // The last pull lies two hours back, before the rows added above, so they count as changes since
  // then.
  state.lastManifestAt = at(serviceNow - 2h);

  pullOnce();
  EXPECT_EQ(!std::filesystem::exists(path), c.trashed);
  EXPECT_EQ(state.owedDeletions().contains("m1"), c.owed);
  // Only a deletion that could not be carried out is an item failure. A file kept on purpose is
  // not.
  EXPECT_EQ(state.itemFailuresInRun, c.owed ? 1 : 0);
  if (c.known == Known::noRecord && c.owed) {
    EXPECT_TRUE(state.suppressedMedia.contains(path)) << "the file that stays is not uploaded again";
  }
  // Without a trash the record has to stay with the file, or the later try would lose its link to
  // it.
  if (c.known == Known::record) EXPECT_EQ(state.record("m1") == nullptr, c.trashed) << "the record goes with the file";
  if (c.trashed) {
    const auto trash = drive(library->albumsState->loadTrash());
    ASSERT_EQ(trash.size(), 1u) << "into the trash, not unlinked";
    EXPECT_EQ(trash[0].originalPath, path);
  }
}

// Without a record, name and size must both fit: the file has 10 bytes, so rows that say 11 or 0
// leave it alone. A hash in the row outweighs them: with the right size but another hash the file
// stays. A restored path or a live row of the same name also protects it.
INSTANTIATE_TEST_SUITE_P(
    Rows, MediaTombstone,
    ::testing::Values(
        TombstoneCase{"WithRecord", Known::record, Content::none, 10, Trash::real, true, false},
        TombstoneCase{"WithRecordNoTrash", Known::record, Content::none, 10, Trash::unset, false, true},
        TombstoneCase{"ByNameAndSize", Known::noRecord, Content::none, 10, Trash::real, true, false},
        TombstoneCase{"ByNameAndSizeNoTrash", Known::noRecord, Content::none, 10, Trash::unset, false, true},
        TombstoneCase{"OtherSize", Known::noRecord, Content::none, 11, Trash::real, false, false},
        TombstoneCase{"SizeZero", Known::noRecord, Content::none, 0, Trash::real, false, false},
        TombstoneCase{"SameQuickHash", Known::noRecord, Content::sameQuickHash, 10, Trash::real, true, false},
        TombstoneCase{"OtherQuickHash", Known::noRecord, Content::otherQuickHash, 10, Trash::real, false, false},
        TombstoneCase{"SameChecksum", Known::noRecord, Content::sameSha, 10, Trash::real, true, false},
        TombstoneCase{"OtherChecksum", Known::noRecord, Content::otherSha, 10, Trash::real, false, false},
        TombstoneCase{"RestoredFromTheTrash", Known::restored, Content::none, 10, Trash::real, false, false},
        TombstoneCase{"NameOfALiveRow", Known::liveRowUsesName, Content::none, 10, Trash::real, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManifestPullTest, AnOwedDeletionIsRetriedWhenDueAndDroppedByALiveRow) {
  const Album trip = realAlbum("Trip", {{"IMG_1.jpg", kContent}, {"IMG_2.jpg", kContent}, {"IMG_3.jpg", kContent}});
  const auto row = [&](std::string id, std::string name) {
    SyncMediaRow made = mediaRow(std::move(id), 60s, std::move(name));
    made.clientAlbumId = trip.id;
    made.checksumSha256.reset();
    return made;
  };
  // Puts a deletion into the state as if three tries had failed. The notBefore time is the
  // earliest moment for the next one.
  const auto owe = [&](const SyncMediaRow& gone, std::optional<SyncTime> notBefore) {
    SyncMediaManifestItem item;
    item.clientMediaId = gone.clientMediaId;
    item.clientAlbumId = gone.clientAlbumId;
    item.originalFilename = gone.originalFilename;
    item.sizeBytes = gone.sizeBytes;
    item.updatedAt = at(gone.updatedAt);
    item.deletedAt = at(gone.updatedAt);
    state.putOwedDeletion(gone.clientMediaId, OwedDeletion{item, 3, notBefore});
  };
  const SyncTime now = with->now();
  // A wait of ten hours is longer than the code ever sets, so it is taken as due now. Otherwise a
  // clock set back could put the deletion off for a long time.
  owe(row("m1", "IMG_1.jpg"), now + 10h);  // beyond any wait: the clock went back
  owe(row("m2", "IMG_2.jpg"), now + 1h);   // not due yet
  const SyncMediaRow back = row("m3", "IMG_3.jpg");
  owe(back, now + 1h);
  addMedia(back);  // alive again on the service
  state.lastManifestAt = at(serviceNow - 2h);

  pullOnce();
  EXPECT_FALSE(exists(trip, "IMG_1.jpg"));
  EXPECT_FALSE(state.owedDeletions().contains("m1"));
  EXPECT_TRUE(exists(trip, "IMG_2.jpg"));
  // The unchanged time shows that the pull did not try this one at all; a failed try would have
  // set a new wait.
  EXPECT_EQ(state.owedDeletions().at("m2").notBefore, now + 1h);
  EXPECT_TRUE(exists(trip, "IMG_3.jpg"));
  // The entry is dropped although it was not due, so a later pull cannot delete a file that the
  // service holds again.
  EXPECT_FALSE(state.owedDeletions().contains("m3")) << "the item lives again";
}

TEST_F(ManifestPullTest, AFailedRetryWaitsLongerEachTime) {
  const Album trip = realAlbum("Trip", {{"IMG_1.jpg", kContent}});
  // Without a trash function each try fails, which leaves the waiting times as the only thing that
  // changes.
  with->trashFileForSync = nullptr;
  SyncMediaManifestItem item;
  item.clientMediaId = "m1";
  item.clientAlbumId = trip.id;
  item.originalFilename = "IMG_1.jpg";
  item.sizeBytes = 10;
  item.deletedAt = item.updatedAt = at(serviceNow - 1h);
  // No tries so far and no earliest time, so the entry is due in the first pull.
  state.putOwedDeletion("m1", OwedDeletion{item, 0, std::nullopt});
  state.lastManifestAt = at(serviceNow - 2h);

  pullOnce();
  ASSERT_TRUE(state.owedDeletions().contains("m1"));
  EXPECT_EQ(state.owedDeletions().at("m1").attempts, 1);
  EXPECT_EQ(state.owedDeletions().at("m1").notBefore, with->now() + 300s);
  EXPECT_TRUE(exists(trip, "IMG_1.jpg"));

  // One second past the 300 s wait makes the entry due again. The second failure then sets 600 s,
  // counted from the new time.
  time.advance(301s);
  pullOnce();
  EXPECT_EQ(state.owedDeletions().at("m1").attempts, 2);
  EXPECT_EQ(state.owedDeletions().at("m1").notBefore, with->now() + 600s);
  EXPECT_EQ(state.owedDeletions().at("m1").item, item) << "the first row is kept";
}

// Both items were deleted on the service, but only the first file was changed here after its
// record was made. The edit must outlive the deletion and go up under a new id, while the
// untouched file is removed.
TEST_F(ManifestPullTest, DuringAReconcileAFileEditedHereStaysAndGoesUpAgain) {
  const Album trip = realAlbum("Trip", {{"IMG_1.jpg", kContent}, {"IMG_2.jpg", kContent}});
  for (const char* id : {"m1", "m2"}) {
    SyncMediaRecord record;
    record.clientMediaId = id;
    record.albumId = trip.id;
    record.localPath = *trip.directoryPath + (id == std::string("m1") ? "/IMG_1.jpg" : "/IMG_2.jpg");
    // Taken before the edit below. Appending 7 characters makes the file 17 bytes instead of 10,
    // so its fingerprint no longer fits the record.
    record.fingerprint = *drive(fingerprintForPath(fileAccess, state.albumsById, record.localPath, trip.id));
    record.remoteUpdatedAt = at(serviceNow - 2h);
    record.checksumSha256 = "sum-before";
    state.storeRecord(record);
    SyncMediaRow gone = mediaRow(id, 60s, id == std::string("m1") ? "IMG_1.jpg" : "IMG_2.jpg");
    gone.clientAlbumId = trip.id;
    gone.deletedAt = serviceNow - 60s;
    addMedia(gone);
  }
  std::ofstream(*trip.directoryPath + "/IMG_1.jpg", std::ios::app) << " edited";
  // A fixed id lets the test look up the record that takes the place of the deleted one.
  with->newUuid = [] { return std::string("0f8fad5b-d9cb-469f-a165-70867728950e"); };
  state.lastManifestAt = at(serviceNow - 3h);
  state.reconcile.active = true;

  pullOnce();
  EXPECT_TRUE(exists(trip, "IMG_1.jpg")) << "the edit is kept";
  EXPECT_EQ(state.record("m1"), nullptr);
  const SyncMediaRecord* placeholder = state.record("0f8fad5b-d9cb-469f-a165-70867728950e");
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->localPath, *trip.directoryPath + "/IMG_1.jpg");
  // The pending fingerprint and the empty remote time mark a file that has yet to be uploaded
  // under its new id. The old id stays deleted.
  EXPECT_EQ(placeholder->fingerprint, kPendingUploadFingerprint);
  EXPECT_EQ(placeholder->remoteUpdatedAt, SyncTime{});
  EXPECT_TRUE(state.localLibraryDirty);
  EXPECT_FALSE(exists(trip, "IMG_2.jpg")) << "the unchanged file goes";
  EXPECT_EQ(state.record("m2"), nullptr);
}

}  // namespace
}  // namespace lumarex::testing
