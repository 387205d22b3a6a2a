// The sync engine's records and marks, and its two resets.

#include "providers/sync/sync_engine_state.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/testing/manual_time.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;

// Album and remote time are fixed and the fingerprint has a default, so two records made for one
// id differ only in what the test passes. The reconcile tests rely on this: an unplanned
// difference in a compared field would note the id as touched.
SyncMediaRecord mediaRecord(std::string id, std::string path, std::string fingerprint = "a.jpg|10|1000") {
  SyncMediaRecord record;
  record.clientMediaId = std::move(id);
  record.albumId = "album-a";
  record.localPath = std::move(path);
  record.fingerprint = std::move(fingerprint);
  record.remoteUpdatedAt = SyncTime(1'700'000'000'000'000us);
  return record;
}

// ---- Media records --------------------------------------------------------------

TEST(SyncEngineRecords, StoreAndRemoveKeepThePathIndexAndMarksInStep) {
  SyncEngineState state;
  // Put there first so that the store has something to take out; the check below would otherwise
  // hold for a store that ignores restored paths.
  state.restoredPaths.insert("/p/a.jpg");
  state.storeRecord(mediaRecord("m-1", "/p/a.jpg"));
  ASSERT_NE(state.recordForPath("/p/a.jpg"), nullptr);
  EXPECT_EQ(state.recordForPath("/p/a.jpg")->clientMediaId, "m-1");
  EXPECT_FALSE(state.restoredPaths.contains("/p/a.jpg")) << "a stored path is no longer a restored one";
  EXPECT_EQ(state.marks().dirtyMediaIds, SyncIds{"m-1"});

  // The id has to change sides, from dirty to removed. If it stayed in both, a write of the marks
  // would be told to save and to delete the same key.
  state.removeRecord("m-1");
  EXPECT_EQ(state.record("m-1"), nullptr);
  EXPECT_EQ(state.recordForPath("/p/a.jpg"), nullptr);
  EXPECT_TRUE(state.marks().dirtyMediaIds.empty()) << "an id is never both dirty and removed";
  EXPECT_EQ(state.marks().removedMediaIds, SyncIds{"m-1"});

  // The same move the other way: a removal mark left over from before would delete the record that
  // has just come back.
  state.storeRecord(mediaRecord("m-1", "/p/a.jpg"));
  EXPECT_TRUE(state.marks().removedMediaIds.empty());
  EXPECT_EQ(state.marks().dirtyMediaIds, SyncIds{"m-1"});
}

TEST(SyncEngineRecords, TheChecksumIndexFollowsEveryStoreAndRemoval) {
  SyncEngineState state;
  const auto withSum = [](std::string id, std::string path, std::optional<std::string> sum) {
    SyncMediaRecord record = mediaRecord(std::move(id), std::move(path));
    record.checksumSha256 = std::move(sum);
    return record;
  };
  // Reads a missing entry as an empty set so that the results can be compared directly. It cannot
  // tell a missing entry from an empty one, which is why the removal below asks idsWithChecksum
  // itself for null.
  const auto idsOf = [&](std::string_view sum) {
    const SyncIds* ids = state.idsWithChecksum(sum);
    return ids == nullptr ? SyncIds{} : *ids;
  };
  state.storeRecord(withSum("m-1", "/p/a.jpg", "sum-a"));
  state.storeRecord(withSum("m-2", "/p/b.jpg", "sum-a"));
  state.storeRecord(withSum("m-3", "/p/c.jpg", std::nullopt));
  EXPECT_EQ(idsOf("sum-a"), (SyncIds{"m-1", "m-2"}));

  // Storing a known id again must take it out of the entry of its old checksum before adding it to
  // the new one. Here m-2 leaves sum-a, which keeps m-1, and starts sum-b.
  state.storeRecord(withSum("m-2", "/p/b.jpg", "sum-b"));
  EXPECT_EQ(idsOf("sum-a"), SyncIds{"m-1"});
  EXPECT_EQ(idsOf("sum-b"), SyncIds{"m-2"});
  // A record that had no checksum gains one: there is no old entry to leave, and m-3 joins m-2
  // under sum-b.
  state.storeRecord(withSum("m-3", "/p/c.jpg", "sum-b"));
  EXPECT_EQ(idsOf("sum-b"), (SyncIds{"m-2", "m-3"}));

  state.removeRecord("m-1");
  EXPECT_EQ(state.idsWithChecksum("sum-a"), nullptr) << "an emptied entry goes";
  // The opposite case: m-2 loses its checksum and must leave sum-b, though its record stays.
  state.storeRecord(withSum("m-2", "/p/b.jpg", std::nullopt));
  EXPECT_EQ(idsOf("sum-b"), SyncIds{"m-3"});
  // At this point sum-b still holds m-3, so the reset has an entry to drop; the index must not
  // outlive the records it points to.
  state.resetForUser(std::nullopt);
  EXPECT_EQ(state.idsWithChecksum("sum-b"), nullptr);
}

TEST(SyncEngineRecords, APathIndexedUnderAnotherIdMovesToTheNewId) {
  SyncEngineState state;
  state.storeRecord(mediaRecord("m-1", "/p/a.jpg"));
  // Two records now name the same path, but the index holds one id per path, and the last store
  // wins. From here m-1's own localPath no longer proves that the index entry is m-1's, so a move
  // has to check the owner before it erases the old path.
  state.storeRecord(mediaRecord("m-2", "/p/a.jpg"));
  EXPECT_NE(state.record("m-1"), nullptr) << "the other id's record stays";
  EXPECT_EQ(state.pathIndex().at("/p/a.jpg"), "m-2");

  // m-1 moves away: its old path now names m-2 and must stay.
  state.storeRecord(mediaRecord("m-1", "/p/b.jpg"));
  EXPECT_EQ(state.pathIndex().at("/p/a.jpg"), "m-2");
  EXPECT_EQ(state.pathIndex().at("/p/b.jpg"), "m-1");

  // m-2 moves away: its old path named m-2 and goes.
  state.storeRecord(mediaRecord("m-2", "/p/c.jpg"));
  EXPECT_FALSE(state.pathIndex().contains("/p/a.jpg"));
  // What is left is /p/b.jpg for m-1 and /p/c.jpg for m-2: one entry per record, with none left
  // from the earlier paths.
  EXPECT_EQ(state.pathIndex().size(), 2u);
}

TEST(SyncEngineRecords, RemovingAnIdWithoutARecordStillDropsItsUploadAsNew) {
  SyncEngineState state;
  state.setUploadAsNew("m-1", std::string("abc"));
  // Clears the mark that setUploadAsNew left, so the mark seen below can only come from the
  // removal.
  state.takeMarks();
  state.removeRecord("m-1");
  EXPECT_TRUE(state.uploadAsNew().empty());
  EXPECT_TRUE(state.marks().uploadAsNewDirty);
  EXPECT_TRUE(state.marks().removedMediaIds.empty()) << "nothing stored to delete";
}

TEST(SyncEngineRecords, ARunningReconcileNotesRecordsThatChangeInWhatItCompares) {
  SyncEngineState state;
  state.storeRecord(mediaRecord("m-1", "/p/a.jpg"));
  EXPECT_TRUE(state.reconcileTouched().empty()) << "no pass running";

  // Noting starts with this flag; the store above came before it and left no trace. The marks are
  // taken next so that the dirty flag checked below speaks for the second store alone.
  state.reconcile.active = true;
  state.takeMarks();
  state.storeRecord(mediaRecord("m-1", "/p/moved.jpg"));
  EXPECT_TRUE(state.reconcileTouched().empty()) << "the path is not compared";
  EXPECT_FALSE(state.marks().reconcileTouchedDirty);

  // One change for each field that the notes follow: remote time, album, fingerprint and checksum.
  // A single changed field must be enough to note the record.
  const std::vector<std::function<void(SyncMediaRecord&)>> changes = {
      [](SyncMediaRecord& r) { r.remoteUpdatedAt += 1ms; },
      [](SyncMediaRecord& r) { r.albumId = "album-b"; },
      [](SyncMediaRecord& r) { r.fingerprint = "a.jpg|11|1000"; },
      [](SyncMediaRecord& r) { r.checksumSha256 = "00ff"; },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // Each change needs a state of its own. The touched ids add up, so in a shared state m-1 would
    // still be there from the first change and the later ones would pass without being noticed.
    SyncEngineState running;
    running.storeRecord(mediaRecord("m-1", "/p/a.jpg"));
    running.reconcile.active = true;
    // A copy of the stored record, so the change applied next is the only difference that
    // storeRecord can find.
    SyncMediaRecord changed = *running.record("m-1");
    changes[i](changed);
    running.storeRecord(changed);
    EXPECT_EQ(running.reconcileTouched(), SyncIds{"m-1"}) << "change " << i;
    EXPECT_TRUE(running.marks().reconcileTouchedDirty) << "change " << i;
  }

  // This state is still reconciling and its touched set is still empty, since only the path of m-1
  // changed. The new id is therefore the only one expected, and it counts though there is no
  // earlier record to compare it with.
  state.storeRecord(mediaRecord("m-new", "/p/new.jpg"));
  EXPECT_EQ(state.reconcileTouched(), SyncIds{"m-new"}) << "a new record counts";
}

// ---- Records stored one per key, and the marks ---------------------------------------

TEST(SyncEngineRecords, EveryPerRecordChangeIsMarked) {
  SyncEngineState state;
  state.putOwedDownload("o-1", OwedDownload{});
  state.putOwedDeletion("d-1", OwedDeletion{});
  state.putLocationCheck("l-1", LocationCheck{});
  state.putExcludedRow("e-1", ExcludedRow{});
  SyncAlbumManifestItem albumRow;
  albumRow.clientAlbumId = "album-f";
  state.putFailedAlbumRow(albumRow);
  state.addServerDeletedAlbumId("album-d");

  SyncDirtyMarks expected;
  expected.dirtyOwedIds = {"o-1"};
  expected.dirtyOwedDeletionIds = {"d-1"};
  expected.dirtyLocationCheckIds = {"l-1"};
  expected.dirtyExcludedIds = {"e-1"};
  expected.failedAlbumRowsDirty = true;
  expected.serverDeletedAlbumIdsDirty = true;
  // Taking returns the marks and leaves the state with none. The second half of the test depends
  // on that: whatever is marked there must come from the removals.
  EXPECT_EQ(state.takeMarks(), expected);
  EXPECT_TRUE(state.marks().empty());

  // Removing marks the ids again, so their keys are deleted; removing what is
  // not there marks nothing.
  EXPECT_TRUE(state.settleOwedDownload("o-1"));
  EXPECT_TRUE(state.settleOwedDeletion("d-1"));
  EXPECT_TRUE(state.dropLocationCheck("l-1"));
  EXPECT_TRUE(state.removeExcludedRow("e-1"));
  EXPECT_TRUE(state.removeFailedAlbumRow("album-f"));
  EXPECT_TRUE(state.removeServerDeletedAlbumId("album-d"));
  // The same expected value serves again because these kinds use one set of ids for puts and
  // removals, unlike media records, which have a dirty and a removed set. A mark says that the key
  // has changed, not in which direction.
  EXPECT_EQ(state.takeMarks(), expected);
  EXPECT_FALSE(state.settleOwedDownload("o-1"));
  EXPECT_FALSE(state.dropLocationCheck("l-1"));
  EXPECT_FALSE(state.removeFailedAlbumRow("album-f"));
  EXPECT_TRUE(state.marks().empty());
  EXPECT_TRUE(state.owedDownloads().empty());
  EXPECT_TRUE(state.excludedRows().empty());
}

TEST(SyncEngineRecords, MarksHandedBackAfterAFailedWriteYieldToNewerChanges) {
  SyncEngineState state;
  state.storeRecord(mediaRecord("m-1", "/p/1.jpg"));
  state.storeRecord(mediaRecord("m-2", "/p/2.jpg"));
  state.storeRecord(mediaRecord("m-3", "/p/3.jpg"));
  // Leaves m-3 as removed in the marks taken below, next to the dirty m-1 and m-2, so that each
  // kind of mark can be overtaken by its opposite while the write runs.
  state.removeRecord("m-3");
  state.putOwedDownload("o-1", OwedDownload{});
  state.setUploadAsNew("m-1", std::nullopt);
  const SyncDirtyMarks taken = state.takeMarks();

  // While the write runs: m-2 goes, m-3 comes back, another owed download.
  state.removeRecord("m-2");
  state.storeRecord(mediaRecord("m-3", "/p/3.jpg"));
  state.putOwedDownload("o-2", OwedDownload{});

  // The merge is decided id by id. m-1 appears only in the returned marks and becomes dirty again.
  // m-2 was dirty but has been removed since, so it stays removed; m-3 was removed but has been
  // stored since, so it stays dirty. Taking the older marks instead would save a record that is
  // gone and delete one that exists.
  state.returnMarks(taken);
  EXPECT_EQ(state.marks().dirtyMediaIds, (SyncIds{"m-1", "m-3"}));
  EXPECT_EQ(state.marks().removedMediaIds, SyncIds{"m-2"});
  // Owed ids have no opposite mark to yield to, so old and new are simply joined: o-1 from the
  // failed write and o-2 from after it.
  EXPECT_EQ(state.marks().dirtyOwedIds, (SyncIds{"o-1", "o-2"}));
  // Nothing touched this list after the marks were taken, so the flag comes from the returned
  // marks alone.
  EXPECT_TRUE(state.marks().uploadAsNewDirty);
}

// ---- Resets -----------------------------------------------------------------------

// One field of the state: how to tell that it holds the value a reset gives,
// and whether each reset gives it.
struct ResetRow {
  const char* field;
  // True when the field holds the value a reset gives. It must be false for the state that fill()
  // makes.
  std::function<bool(const SyncEngineState&)> reset;
  // The answer expected from the predicate after resetPerRun; false means that this reset must
  // leave the field alone.
  bool byRun;
  // The same for resetForUser. The two are independent: some fields are cleared by both resets,
  // some by one and some by neither.
  bool byUser;
};

// Must differ from the user that fill() sets, 7, or the stateUserId row would already hold before
// the reset.
constexpr std::int64_t kNewUser = 42;

SyncAlbumManifestItem albumRow(std::string id) {
  SyncAlbumManifestItem row;
  row.clientAlbumId = std::move(id);
  return row;
}

// A state in which every field differs from what either reset gives.
void fill(SyncEngineState& s, ManualTime& time) {
  // Not the zero time, because some rows compare with SyncTime{} instead of asking for an empty
  // optional.
  const SyncTime t(1'700'000'000'000'000us);
  s.loaded = true;
  // Filled with false because its row looks for true. The same goes for localLibraryDirty and
  // uploadsBlockedByStorage below: fill() always needs the opposite of what the row asks for.
  s.persistenceAvailable = false;
  s.syncInProgress = true;
  s.syncQueued = true;
  s.pausedByUser = true;
  s.wentToBackground = true;
  // One step here and one more in resetForUser give the generation 2 that the table expects.
  // Another step in this function would break that row.
  s.runGeneration.next();
  s.lastAttemptAt = t;
  s.lastSuccessfulSyncAt = t;
  s.lastErrorKind = SyncUiErrorKind::partial;
  s.networkDeferred = true;
  s.lastTransport = NetworkTransport::mobile;
  // A default status is enough, since the row asks only whether there is a status at all.
  s.status = SyncStatus{};
  s.serverClockOffset = 5s;
  s.readOnlyRun = true;
  s.deviceStorageLocationId = "loc";
  s.cameraFolderPath = "/dcim";
  s.localLibraryDirty = false;
  s.lastFullScanAt = t;
  s.lastPersistAt = t;
  s.transfersDone = 3;
  s.transfersTotal = 9;
  s.reconcileStartedInRun = true;
  s.stateUserId = 7;
  // The timers are real entries in the manual time, with empty callbacks. They stay active because
  // nothing here advances that time, so a timer found inactive later was stopped by the reset.
  s.pollTimer = time.every(60s, [] {});
  s.pollIntervalInForce = 60;
  s.followUpTimer = time.once(3s, [] {});
  s.localChangeTimer = time.once(2s, [] {});
  s.lastAuthStateKey = "7|token|true|true";
  s.lastAwaitingLibrarySetup = true;

  s.itemFailuresInRun = 2;
  s.cameraLinkRefusedInRun = true;
  s.uploadsHeldForLocationAccess = true;
  s.uploadsBlockedByStorage = false;
  s.uploadsWaitingForStorage = true;
  s.tooLargeInRun = {"f"};
  s.failedAlbumsInRun = {"a"};
  s.owedAlbumsInRun = {"a"};
  s.contentHashCache = {{"k", "h"}};
  s.tooLargePathsInRun = {"/p"};
  s.scanFingerprints = {{"/p", "f"}};
  s.libraryComparison = SyncLibraryComparison::differs;
  s.albumsById.emplace("a", Album{});

  // The nine hold sets share one type, so a single loop fills them through pointers. A new hold
  // set belongs in this list and needs a row of its own in the table.
  for (SyncIds* set : {&s.displacedUploadHolds, &s.displacedDownloadHolds, &s.displacedNewAlbumHolds, &s.newAlbumHolds,
                       &s.newAlbumHoldsShown, &s.overlappingAlbums, &s.cameraUploadHolds, &s.cameraElsewhereHolds,
                       &s.cameraDownloadHolds}) {
    set->insert("held");
  }
  s.cameraElsewhereAlbumId = "cam";
  s.libraryRootPath = "/pictures/Lumarex";
  s.cameraQuestionCandidates = std::vector<CameraAlbumCandidate>{{"cam", "Camera", 3}};

  s.albumRecords.emplace("a", SyncAlbumRecord{});
  s.pendingMediaMoves.emplace("m", PendingMediaMove{});
  s.suppressedMedia.emplace("/p", SuppressedMediaRecord{});
  s.conflictDownloads.emplace("m", DirectDownload{});
  s.pendingAlbumDeletions = {"a"};
  // A path that no record below uses: storing a record takes its path out of restoredPaths, which
  // would leave this set empty before the reset.
  s.restoredPaths = {"/restored"};
  s.absentAlbumIds = {"a"};
  s.hiddenRemoteAlbumIds = {"a"};
  s.tooLargeFingerprints = {"f"};
  // Default elements will do for the queues, as their rows look only at whether they are empty.
  s.pendingUploads.push_back({});
  s.pullQueue.push_back({});
  s.deferredTombstones.push_back({});
  s.windowFileKeys = {"a|b.jpg"};
  // Set before the records are stored further down, so those stores also run as they would during
  // a reconcile pass and note their ids.
  s.reconcile.active = true;
  s.reconcileGeneration = 4;
  s.reconcilePageIds = {"m"};
  s.lastManifestAt = t;
  s.pendingManifestCursor = t;
  s.pendingManifestAfterUpdatedAt = "2026-01-01T00:00:00.000Z";
  s.pendingManifestAfterId = "m";
  s.nextManifestAfterUpdatedAt = "2026-01-01T00:00:00.000Z";
  s.nextManifestAfterId = "m";
  s.pullFailureStreak = 2;
  s.pullFailuresInWindow = true;
  s.stalledDrainStreak = 3;
  s.mediaLocationAccessMissing = true;
  s.albumAdoptionPassDone = true;
  s.adoptionReplay = true;
  s.adoptionReplayStarted = true;
  s.cameraAlbum.known = true;
  s.locationBackfill.started = true;
  s.ownServerAlbumTitles = {{"a", "A"}};
  s.lastLibraryChangesAt = t;
  s.adoptedAlbumCount = 2;
  s.lastDownloadFailureWasRowFault = true;

  // Two records are needed to fill both media mark sets: m-1 stays stored and dirty, while m-2 is
  // stored and then removed, which leaves its id among the removed ones.
  s.storeRecord(mediaRecord("m-1", "/p/1.jpg"));
  s.storeRecord(mediaRecord("m-2", "/p/2.jpg"));
  s.removeRecord("m-2");
  s.putOwedDownload("o", OwedDownload{});
  s.putOwedDeletion("d", OwedDeletion{});
  s.putLocationCheck("l", LocationCheck{});
  s.putExcludedRow("e", ExcludedRow{});
  // An entry without a value is still an entry: the list must not be empty here, or its row would
  // hold before the reset.
  s.setUploadAsNew("u", std::nullopt);
  s.putFailedAlbumRow(albumRow("f"));
  s.addServerDeletedAlbumId("sd");
  s.noteReconcileTouched("t");
  s.markLegacyExcludedRowsPending();
}

// Ties each field to its expected fate, and works only together with fill(): a field needs a value
// there for which its predicate here is false. The two flags at the end of a row are byRun and
// then byUser, so "restoredPaths", with false twice, survives both resets, while
// "uploadsBlockedByStorage" is set by the run reset alone.
std::vector<ResetRow> resetTable() {
  using S = const SyncEngineState&;
  // Marks are expected to fare differently in a user reset. The sets of dirty and removed ids must
  // end empty, whereas the four whole-key lists must end empty with their dirty flags raised, so
  // each of those rows tests both conditions at once. Timers differ too: the poll timer goes on,
  // the follow-up and local change timers stop.
  return {
      // Run control.
      {"loaded", [](S s) { return !s.loaded; }, false, false},
      {"persistenceAvailable", [](S s) { return s.persistenceAvailable; }, false, false},
      {"syncInProgress", [](S s) { return !s.syncInProgress; }, false, false},
      {"syncQueued", [](S s) { return !s.syncQueued; }, false, false},
      {"pausedByUser", [](S s) { return !s.pausedByUser; }, false, false},
      {"wentToBackground", [](S s) { return !s.wentToBackground; }, false, false},
      {"runGeneration", [](S s) { return s.runGeneration.current() == 2; }, false, true},
      {"lastAttemptAt", [](S s) { return !s.lastAttemptAt; }, false, false},
      {"lastSuccessfulSyncAt", [](S s) { return !s.lastSuccessfulSyncAt; }, false, true},
      {"lastErrorKind", [](S s) { return !s.lastErrorKind; }, false, true},
      {"networkDeferred", [](S s) { return !s.networkDeferred; }, false, false},
      {"lastTransport", [](S s) { return !s.lastTransport; }, false, false},
      {"status", [](S s) { return !s.status; }, false, true},
      {"serverClockOffset", [](S s) { return s.serverClockOffset == 0us; }, false, true},
      {"readOnlyRun", [](S s) { return !s.readOnlyRun; }, false, false},
      {"deviceStorageLocationId", [](S s) { return !s.deviceStorageLocationId; }, false, false},
      {"cameraFolderPath", [](S s) { return !s.cameraFolderPath; }, false, true},
      {"localLibraryDirty", [](S s) { return s.localLibraryDirty; }, false, true},
      {"lastFullScanAt", [](S s) { return !s.lastFullScanAt; }, false, true},
      {"lastPersistAt", [](S s) { return s.lastPersistAt == SyncTime{}; }, false, false},
      {"transfersDone", [](S s) { return s.transfersDone == 0; }, false, false},
      {"transfersTotal", [](S s) { return s.transfersTotal == 0; }, false, false},
      {"reconcileStartedInRun", [](S s) { return !s.reconcileStartedInRun; }, false, false},
      {"stateUserId", [](S s) { return s.stateUserId == kNewUser; }, false, true},
      {"pollTimer", [](S s) { return !s.pollTimer.active(); }, false, false},
      {"pollIntervalInForce", [](S s) { return !s.pollIntervalInForce; }, false, false},
      {"followUpTimer", [](S s) { return !s.followUpTimer.active(); }, false, true},
      {"localChangeTimer", [](S s) { return !s.localChangeTimer.active(); }, false, true},
      {"lastAuthStateKey", [](S s) { return !s.lastAuthStateKey; }, false, false},
      {"lastAwaitingLibrarySetup", [](S s) { return !s.lastAwaitingLibrarySetup; }, false, false},
      // Per run.
      {"itemFailuresInRun", [](S s) { return s.itemFailuresInRun == 0; }, true, true},
      {"cameraLinkRefusedInRun", [](S s) { return !s.cameraLinkRefusedInRun; }, true, true},
      {"uploadsHeldForLocationAccess", [](S s) { return !s.uploadsHeldForLocationAccess; }, true, true},
      {"uploadsBlockedByStorage (given true)", [](S s) { return s.uploadsBlockedByStorage; }, true, false},
      {"uploadsWaitingForStorage", [](S s) { return !s.uploadsWaitingForStorage; }, true, false},
      {"tooLargeInRun", [](S s) { return s.tooLargeInRun.empty(); }, true, true},
      {"failedAlbumsInRun", [](S s) { return s.failedAlbumsInRun.empty(); }, true, true},
      {"owedAlbumsInRun", [](S s) { return s.owedAlbumsInRun.empty(); }, true, true},
      {"contentHashCache", [](S s) { return s.contentHashCache.empty(); }, true, true},
      {"tooLargePathsInRun", [](S s) { return s.tooLargePathsInRun.empty(); }, false, true},
      {"scanFingerprints", [](S s) { return s.scanFingerprints.empty(); }, false, true},
      {"libraryComparison", [](S s) { return s.libraryComparison == SyncLibraryComparison::unknown; }, false, true},
      {"albumsById", [](S s) { return s.albumsById.empty(); }, false, true},
      // Holds.
      {"displacedUploadHolds", [](S s) { return s.displacedUploadHolds.empty(); }, false, true},
      {"displacedDownloadHolds", [](S s) { return s.displacedDownloadHolds.empty(); }, false, true},
      {"displacedNewAlbumHolds", [](S s) { return s.displacedNewAlbumHolds.empty(); }, false, true},
      {"newAlbumHolds", [](S s) { return s.newAlbumHolds.empty(); }, false, true},
      {"newAlbumHoldsShown", [](S s) { return s.newAlbumHoldsShown.empty(); }, false, true},
      {"overlappingAlbums", [](S s) { return s.overlappingAlbums.empty(); }, false, true},
      {"cameraUploadHolds", [](S s) { return s.cameraUploadHolds.empty(); }, false, true},
      {"cameraElsewhereHolds", [](S s) { return s.cameraElsewhereHolds.empty(); }, false, true},
      {"cameraDownloadHolds", [](S s) { return s.cameraDownloadHolds.empty(); }, false, true},
      {"cameraElsewhereAlbumId", [](S s) { return !s.cameraElsewhereAlbumId; }, false, true},
      {"libraryRootPath", [](S s) { return !s.libraryRootPath; }, false, true},
      {"cameraQuestionCandidates", [](S s) { return !s.cameraQuestionCandidates; }, false, true},
      // Records and queues.
      {"mediaRecords", [](S s) { return s.mediaRecords().empty(); }, false, true},
      {"pathIndex", [](S s) { return s.pathIndex().empty(); }, false, true},
      {"dirtyMediaIds", [](S s) { return s.marks().dirtyMediaIds.empty(); }, false, true},
      {"removedMediaIds", [](S s) { return s.marks().removedMediaIds.empty(); }, false, true},
      {"albumRecords", [](S s) { return s.albumRecords.empty(); }, false, true},
      {"pendingMediaMoves", [](S s) { return s.pendingMediaMoves.empty(); }, false, true},
      {"suppressedMedia", [](S s) { return s.suppressedMedia.empty(); }, false, true},
      {"conflictDownloads", [](S s) { return s.conflictDownloads.empty(); }, false, true},
      {"pendingAlbumDeletions", [](S s) { return s.pendingAlbumDeletions.empty(); }, false, true},
      {"restoredPaths", [](S s) { return s.restoredPaths.empty(); }, false, false},
      {"absentAlbumIds", [](S s) { return s.absentAlbumIds.empty(); }, false, true},
      {"hiddenRemoteAlbumIds", [](S s) { return s.hiddenRemoteAlbumIds.empty(); }, false, true},
      {"tooLargeFingerprints", [](S s) { return s.tooLargeFingerprints.empty(); }, false, true},
      {"pendingUploads", [](S s) { return s.pendingUploads.empty(); }, false, true},
      {"pullQueue", [](S s) { return s.pullQueue.empty(); }, false, true},
      {"deferredTombstones", [](S s) { return s.deferredTombstones.empty(); }, false, true},
      {"windowFileKeys", [](S s) { return s.windowFileKeys.empty(); }, false, true},
      {"reconcile", [](S s) { return s.reconcile.isEmpty(); }, false, true},
      {"reconcileGeneration", [](S s) { return s.reconcileGeneration == 0; }, false, true},
      {"reconcilePageIds", [](S s) { return s.reconcilePageIds.empty(); }, false, true},
      {"lastManifestAt", [](S s) { return !s.lastManifestAt; }, false, true},
      {"pendingManifestCursor", [](S s) { return !s.pendingManifestCursor; }, false, true},
      {"pendingManifestAfterUpdatedAt", [](S s) { return !s.pendingManifestAfterUpdatedAt; }, false, true},
      {"pendingManifestAfterId", [](S s) { return !s.pendingManifestAfterId; }, false, true},
      {"nextManifestAfterUpdatedAt", [](S s) { return !s.nextManifestAfterUpdatedAt; }, false, true},
      {"nextManifestAfterId", [](S s) { return !s.nextManifestAfterId; }, false, true},
      {"pullFailureStreak", [](S s) { return s.pullFailureStreak == 0; }, false, true},
      {"pullFailuresInWindow", [](S s) { return !s.pullFailuresInWindow; }, false, true},
      {"stalledDrainStreak", [](S s) { return s.stalledDrainStreak == 0; }, false, true},
      {"mediaLocationAccessMissing", [](S s) { return !s.mediaLocationAccessMissing; }, false, true},
      {"albumAdoptionPassDone", [](S s) { return !s.albumAdoptionPassDone; }, false, true},
      {"adoptionReplay", [](S s) { return !s.adoptionReplay; }, false, true},
      {"adoptionReplayStarted", [](S s) { return !s.adoptionReplayStarted; }, false, true},
      {"cameraAlbum", [](S s) { return s.cameraAlbum.isEmpty(); }, false, true},
      {"locationBackfill", [](S s) { return s.locationBackfill.isEmpty(); }, false, true},
      {"ownServerAlbumTitles", [](S s) { return s.ownServerAlbumTitles.empty(); }, false, true},
      {"lastLibraryChangesAt", [](S s) { return s.lastLibraryChangesAt == SyncTime{}; }, false, false},
      {"adoptedAlbumCount", [](S s) { return s.adoptedAlbumCount == 0; }, false, true},
      {"lastDownloadFailureWasRowFault", [](S s) { return !s.lastDownloadFailureWasRowFault; }, false, true},
      // Records stored one per key, with their marks.
      {"owedDownloads", [](S s) { return s.owedDownloads().empty(); }, false, true},
      {"dirtyOwedIds", [](S s) { return s.marks().dirtyOwedIds.empty(); }, false, true},
      {"owedDeletions", [](S s) { return s.owedDeletions().empty(); }, false, true},
      {"dirtyOwedDeletionIds", [](S s) { return s.marks().dirtyOwedDeletionIds.empty(); }, false, true},
      {"locationChecks", [](S s) { return s.locationChecks().empty(); }, false, true},
      {"dirtyLocationCheckIds", [](S s) { return s.marks().dirtyLocationCheckIds.empty(); }, false, true},
      {"excludedRows", [](S s) { return s.excludedRows().empty(); }, false, true},
      {"dirtyExcludedIds", [](S s) { return s.marks().dirtyExcludedIds.empty(); }, false, true},
      {"legacyExcludedRowsPending", [](S s) { return !s.marks().legacyExcludedRowsPending; }, false, false},
      // Whole keys written when changed: emptied, and marked so that the next
      // write deletes their keys.
      {"uploadAsNew", [](S s) { return s.uploadAsNew().empty() && s.marks().uploadAsNewDirty; }, false, true},
      {"failedAlbumRows", [](S s) { return s.failedAlbumRows().empty() && s.marks().failedAlbumRowsDirty; }, false,
       true},
      {"serverDeletedAlbumIds",
       [](S s) { return s.serverDeletedAlbumIds().empty() && s.marks().serverDeletedAlbumIdsDirty; }, false, true},
      {"reconcileTouched", [](S s) { return s.reconcileTouched().empty() && s.marks().reconcileTouchedDirty; }, false,
       true},
  };
}

// Fills a state, applies the reset and compares each row's predicate with the column chosen by the
// member pointer, so one table serves both resets. A row whose column is false must fail its
// predicate after the reset as well, which catches a reset that clears too much.
void checkReset(const char* which, const std::function<void(SyncEngineState&)>& reset, bool ResetRow::*column) {
  // Declared before both states and so destroyed after them, which keeps the time alive for as
  // long as their timers exist.
  ManualTime time;
  SyncEngineState filled;
  fill(filled, time);
  // Shows first that no row holds on a filled state. A row that held already would pass after the
  // reset even if the reset forgot its field.
  for (const ResetRow& row : resetTable()) {
    EXPECT_FALSE(row.reset(filled)) << row.field << " is filled before " << which;
  }
  SyncEngineState state;
  fill(state, time);
  // The whole-key marks are set by the fill; take them so the table sees
  // whether the reset sets them.
  SyncDirtyMarks kept = state.takeMarks();
  // Only the four whole-key flags are lowered. The marks kept by id and the legacy flag go back
  // unchanged, because their rows need them set before the reset to show whether it clears them.
  kept.uploadAsNewDirty = kept.failedAlbumRowsDirty = kept.serverDeletedAlbumIdsDirty = kept.reconcileTouchedDirty =
      false;
  state.returnMarks(kept);
  reset(state);
  for (const ResetRow& row : resetTable()) {
    // Compares with the reset value, not with the filled one: with kNewUser, for example,
    // stateUserId passes the user column only as 42, and must not be 42 when the column is false.
    EXPECT_EQ(row.reset(state), row.*column)
        << row.field << (row.*column ? " is not reset by " : " is changed by ") << which;
  }
}

TEST(SyncEngineResets, ResetPerRunClearsTheRunsBookkeepingOnly) {
  // The argument true is what uploadsBlockedByStorage must hold afterwards. As fill() sets that
  // field to false, the row shows that the value was passed on.
  checkReset(
      "resetPerRun", [](SyncEngineState& s) { s.resetPerRun(true); }, &ResetRow::byRun);
}

TEST(SyncEngineResets, ResetForUserEmptiesTheStateAndLeavesTheRunControl) {
  // The user changes from 7 to 42 here, and the table also checks that the run control fields,
  // such as syncInProgress and pollTimer, come through as they were.
  checkReset(
      "resetForUser", [](SyncEngineState& s) { s.resetForUser(kNewUser); }, &ResetRow::byUser);
}

TEST(SyncEngineResets, ResetForUserEndsTheRunsOfTheOldGeneration) {
  SyncEngineState state;
  // The stop token and the generation are both taken before the reset, as a run would hold them
  // from its start; asked for afterwards, they would belong to the new generation.
  const std::stop_token stop = state.runGeneration.stopToken();
  const Generation::Token before = state.runGeneration.current();
  // Even with no user to change to, the generation has to move on, or work started for the old
  // state would still count as current on the emptied one.
  state.resetForUser(std::nullopt);
  EXPECT_FALSE(state.runGeneration.isCurrent(before));
  EXPECT_TRUE(stop.stop_requested());
  EXPECT_FALSE(state.stateUserId.has_value());
}

}  // namespace
}  // namespace lumarex
