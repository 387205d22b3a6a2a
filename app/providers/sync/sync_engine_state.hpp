#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/generation.hpp"
#include "core/timers.hpp"
#include "models/album.hpp"
#include "models/sync/sync_records.hpp"
#include "models/sync/sync_status.hpp"
#include "models/sync_ui_error_kind.hpp"
#include "providers/sync/direct_downloads.hpp"
#include "services/network/network_transport.hpp"

namespace lumarex {

// Maps and sets keyed by ids or paths, looked up by string_view too.
template <typename T>
using SyncMap = std::map<std::string, T, std::less<>>;
using SyncIds = std::set<std::string, std::less<>>;

// Which records changed since the last write of the "sync_state" box. The
// per-record kinds (one box key per record) hold ids; the whole-key fields
// whose key is written only when changed hold a flag. An id is never both
// dirty and removed.
struct SyncDirtyMarks {
  SyncIds dirtyMediaIds;
  SyncIds removedMediaIds;
  SyncIds dirtyOwedIds;
  SyncIds dirtyOwedDeletionIds;
  SyncIds dirtyLocationCheckIds;
  SyncIds dirtyExcludedIds;
  bool legacyExcludedRowsPending = false;
  bool uploadAsNewDirty = false;
  bool failedAlbumRowsDirty = false;
  bool serverDeletedAlbumIdsDirty = false;
  bool reconcileTouchedDirty = false;

  bool empty() const { return *this == SyncDirtyMarks{}; }
  bool operator==(const SyncDirtyMarks&) const = default;
};

// Who may fill the private record maps without marking them: the restore
// from the box, which reads what the box already holds.
class SyncStateRestorer;

// The whole state of the sync engine, shared by the run driver, the
// triggers, the phases and the screens' reads. One object, owned by the
// engine, read and written on the UI thread only.
//
// Record maps that the box stores one record per key, and the whole-key
// fields written only when changed, are private: they change only through
// the operations below, each of which marks what the next write must store
// or delete. So no step can change a record and leave it unwritten.
class SyncEngineState {
 public:
  using Ids = SyncIds;

  SyncEngineState() = default;
  SyncEngineState(const SyncEngineState&) = delete;
  SyncEngineState& operator=(const SyncEngineState&) = delete;

  // ---- Run control -------------------------------------------------------

  // Loading finished; before it no run, trigger or lifecycle write happens.
  bool loaded = false;
  // The box opened and was read; false ends every run with `localStorage`.
  bool persistenceAvailable = true;
  // A run is going: set at admission, cleared by the run's finishing steps.
  bool syncInProgress = false;
  // A request other than "poll" arrived during a run: one "queued" run.
  bool syncQueued = false;
  // The user paused sync; only the manual reasons start a run.
  bool pausedByUser = false;
  // The app went to the background.
  bool wentToBackground = false;
  // Raised by the user's stop and by every state reset; its stop token ends
  // the worker jobs of the runs it supersedes.
  Generation runGeneration;
  // Start of the last admitted run, local time.
  std::optional<SyncTime> lastAttemptAt;
  // The last run that ended without failure and with nothing pending.
  std::optional<SyncTime> lastSuccessfulSyncAt;
  // Outcome of the last run; none = fine.
  std::optional<SyncUiErrorKind> lastErrorKind;
  // The network refused transfers; cleared when a run passes its check.
  bool networkDeferred = false;
  std::optional<NetworkTransport> lastTransport;
  // The last status answer; none until the first and after sign-out.
  std::optional<SyncStatus> status;
  // The status's server time minus local time.
  std::chrono::microseconds serverClockOffset{0};
  // The current run only pulls.
  bool readOnlyRun = false;
  // The own-storage location verified for the current run.
  std::optional<std::string> deviceStorageLocationId;
  // The device camera folder found for the current run.
  std::optional<std::string> cameraFolderPath;
  // The library may have changed since the last full scan.
  bool localLibraryDirty = true;
  // Start of the last full local scan.
  std::optional<SyncTime> lastFullScanAt;
  // Start of the last write of the state.
  SyncTime lastPersistAt{};
  // Progress of the current transfers, for the foreground notice.
  std::int64_t transfersDone = 0;
  std::int64_t transfersTotal = 0;
  // A reconcile started in the current run.
  bool reconcileStartedInRun = false;
  // The user whose state this is.
  std::optional<std::int64_t> stateUserId;
  Timer pollTimer;
  std::optional<std::int64_t> pollIntervalInForce;  // seconds
  Timer followUpTimer;
  Timer localChangeTimer;
  // What the sign-in and settings listeners saw last.
  std::optional<std::string> lastAuthStateKey;
  bool lastAwaitingLibrarySetup = false;

  // ---- Per run (resetPerRun) ----------------------------------------------

  int itemFailuresInRun = 0;
  bool cameraLinkRefusedInRun = false;
  bool uploadsHeldForLocationAccess = false;
  // Own storage is selected but not configured.
  bool uploadsBlockedByStorage = false;
  bool uploadsWaitingForStorage = false;
  // Fingerprints refused as too large in this run.
  Ids tooLargeInRun;
  // Albums with an item refused as view-only in this run.
  Ids failedAlbumsInRun;
  // Albums met by the owed-download drain in this run.
  Ids owedAlbumsInRun;
  // Content hashes of this run by "path|fingerprint"; none for a file that
  // could not be hashed (it is not read again in the run).
  SyncMap<std::optional<std::string>> contentHashCache;
  // Quick hashes (length, first and last 256 KiB) of this run, keyed alike.
  SyncMap<std::optional<std::string>> quickHashCache;
  // Paths the current push found too large (emptied by each push).
  Ids tooLargePathsInRun;
  // Whether this run has pulled the manifest yet. Until it has, edits of
  // items the service holds wait in `editsAwaitingPull`: the pull shows
  // whether another device changed the service's copy meanwhile, and such a
  // copy is then kept beside the edit instead of being replaced by it.
  bool pulledInRun = false;
  std::vector<LocalSyncMediaFile> editsAwaitingPull;
  // Path to fingerprint of every kept file of the last full scan (replaced by
  // each push).
  SyncMap<std::string> scanFingerprints;
  SyncLibraryComparison libraryComparison = SyncLibraryComparison::unknown;
  // The run's albums, rebuilt from the album list by each run.
  SyncMap<Album> albumsById;

  // ---- Hold sets (album ids) -------------------------------------------

  Ids displacedUploadHolds;
  Ids displacedDownloadHolds;
  Ids displacedNewAlbumHolds;
  // Every new album the album push held back; those held for a reason other
  // than waiting; those held for an overlap of folders.
  Ids newAlbumHolds;
  Ids newAlbumHoldsShown;
  Ids overlappingAlbums;
  Ids cameraUploadHolds;
  Ids cameraElsewhereHolds;
  Ids cameraDownloadHolds;
  // The account's camera album kept outside the camera folder, and the
  // library root at that moment.
  std::optional<std::string> cameraElsewhereAlbumId;
  std::optional<std::string> libraryRootPath;
  // The open camera-album question, none when none is open. Not stored.
  std::optional<std::vector<CameraAlbumCandidate>> cameraQuestionCandidates;

  // ---- Records and queues written whole -----------------------------------

  SyncMap<SyncAlbumRecord> albumRecords;
  SyncMap<PendingMediaMove> pendingMediaMoves;
  // By local path.
  SyncMap<SuppressedMediaRecord> suppressedMedia;
  DirectDownloads conflictDownloads;
  Ids pendingAlbumDeletions;
  Ids restoredPaths;
  Ids absentAlbumIds;
  Ids hiddenRemoteAlbumIds;
  // Oldest first; at most 2,000 are kept.
  std::vector<std::string> tooLargeFingerprints;
  std::vector<LocalSyncMediaFile> pendingUploads;
  // Rows of the current manifest page that wait for their download.
  std::vector<SyncMediaManifestItem> pullQueue;
  // Deleted rows without a record, held to the last page of the window, and
  // the keys (client album id, "|", file name) of the live rows of the window.
  std::vector<SyncMediaManifestItem> deferredTombstones;
  Ids windowFileKeys;
  ReconcileState reconcile;
  std::int64_t reconcileGeneration = 0;
  // Media ids seen on the current page while a reconcile runs.
  std::vector<std::string> reconcilePageIds;
  // The manifest cursor and the open window.
  std::optional<SyncTime> lastManifestAt;
  std::optional<SyncTime> pendingManifestCursor;
  std::optional<std::string> pendingManifestAfterUpdatedAt;
  std::optional<std::string> pendingManifestAfterId;
  // Where the next page of the window continues (from the last answer; not
  // stored).
  std::optional<std::string> nextManifestAfterUpdatedAt;
  std::optional<std::string> nextManifestAfterId;
  int pullFailureStreak = 0;
  bool pullFailuresInWindow = false;
  int stalledDrainStreak = 0;
  bool mediaLocationAccessMissing = false;
  bool albumAdoptionPassDone = false;
  bool adoptionReplay = false;
  bool adoptionReplayStarted = false;
  CameraAlbumState cameraAlbum;
  LocationBackfill locationBackfill;
  // Titles of the account's own live album rows of the current page.
  SyncMap<std::string> ownServerAlbumTitles;
  // When library changes were last handed to the albums state holder.
  SyncTime lastLibraryChangesAt{};
  // Local albums that took a service id since the last replay request.
  int adoptedAlbumCount = 0;
  bool lastDownloadFailureWasRowFault = false;

  // ---- Media records -------------------------------------------------------

  const SyncMap<SyncMediaRecord>& mediaRecords() const { return mediaRecords_; }
  // Local path to media id; every record's path maps to its id.
  const SyncMap<std::string>& pathIndex() const { return pathIndex_; }
  const SyncMediaRecord* record(std::string_view mediaId) const;
  const SyncMediaRecord* recordForPath(std::string_view path) const;
  // The ids of the records whose service checksum is `checksum`; none when
  // no record has it.
  const SyncIds* idsWithChecksum(std::string_view checksum) const;
  // Inserts or replaces the record of its id: notes the id as touched while a
  // reconcile runs and the record is new or changed in its remote time,
  // album, fingerprint or service checksum; moves the path entry; the path
  // leaves `restoredPaths`; the id is marked to be written.
  void storeRecord(SyncMediaRecord record);
  // The record keeps all but its album id, which becomes `albumId` (the
  // album took another id); marked to be written, and not noted for a
  // running reconcile, since the item itself did not change.
  void moveRecordToAlbum(std::string_view mediaId, const std::string& albumId);
  // Drops the id from `uploadAsNew`; forgets its record and path entry and
  // marks its stored record for deletion. Nothing more when it had none.
  void removeRecord(std::string_view mediaId);
  // Drops the path entry of the record's local path when it still names the
  // record's id; the record itself stays.
  void forgetPathMapping(const SyncMediaRecord& record);

  // ---- Records stored one per key -------------------------------------------

  const SyncMap<OwedDownload>& owedDownloads() const { return owedDownloads_; }
  // Whether a copy of `id` newer than this device's waits to come down (owed,
  // a conflict download, or a row of the page being drained).
  bool serviceCopyWaits(const std::string& id) const;
  void putOwedDownload(const std::string& mediaId, OwedDownload owed);
  // Removes the id's owed download; true when there was one.
  bool settleOwedDownload(std::string_view mediaId);
  void markOwedDirty(std::string_view mediaId);

  const SyncMap<OwedDeletion>& owedDeletions() const { return owedDeletions_; }
  void putOwedDeletion(const std::string& mediaId, OwedDeletion owed);
  bool settleOwedDeletion(std::string_view mediaId);
  void markOwedDeletionDirty(std::string_view mediaId);

  const SyncMap<LocationCheck>& locationChecks() const { return locationChecks_; }
  void putLocationCheck(const std::string& mediaId, LocationCheck check);
  bool dropLocationCheck(std::string_view mediaId);
  void markLocationCheckDirty(std::string_view mediaId);

  const SyncMap<ExcludedRow>& excludedRows() const { return excludedRows_; }
  void putExcludedRow(const std::string& mediaId, ExcludedRow row);
  bool removeExcludedRow(std::string_view mediaId);
  void markExcludedDirty(std::string_view mediaId);

  // ---- Whole keys written only when changed ---------------------------------

  // Media id to the checksum of the copy that must go up under a new id.
  const SyncMap<std::optional<std::string>>& uploadAsNew() const { return uploadAsNew_; }
  void setUploadAsNew(const std::string& mediaId, std::optional<std::string> checksum);
  bool dropUploadAsNew(std::string_view mediaId);

  const SyncMap<SyncAlbumManifestItem>& failedAlbumRows() const { return failedAlbumRows_; }
  void putFailedAlbumRow(SyncAlbumManifestItem row);
  bool removeFailedAlbumRow(std::string_view albumId);

  const Ids& serverDeletedAlbumIds() const { return serverDeletedAlbumIds_; }
  void addServerDeletedAlbumId(const std::string& albumId);
  bool removeServerDeletedAlbumId(std::string_view albumId);

  // Media ids changed while a reconcile pass runs.
  const Ids& reconcileTouched() const { return reconcileTouched_; }
  void noteReconcileTouched(const std::string& mediaId);
  void clearReconcileTouched();

  // ---- What the next write stores ------------------------------------------

  const SyncDirtyMarks& marks() const { return marks_; }
  // Hands the marks to a write and clears them; the write hands back those
  // of the batches it could not write (`returnMarks`).
  SyncDirtyMarks takeMarks();
  // Marks again what a failed write did not store. A change made since the
  // marks were taken wins: an id removed meanwhile is not marked to be
  // written again, and one stored meanwhile not to be deleted.
  void returnMarks(const SyncDirtyMarks& unwritten);
  // The legacy "excludedRows" key must be deleted at the next write.
  void markLegacyExcludedRowsPending() { marks_.legacyExcludedRowsPending = true; }

  // ---- Resets ---------------------------------------------------------------

  // The reset of every run after its checks: failures, the camera link
  // refusal, the owed albums, the content hashes, the location hold, the
  // too-large files and the failed albums of the run; the storage block as
  // given; nothing waiting for storage.
  void resetPerRun(bool ownStorageNotConfigured);
  // Empties the engine for a user (none when signed out): raises the run
  // generation, clears every record, queue, hold and cursor and cancels the
  // follow-up and local-change timers. Leaves alone the run flags, the
  // pause, the network deferral, the read-only flag, the last attempt, the
  // transfer counters, the storage location and block flags, the restored
  // paths and the poll timer; writes nothing.
  void resetForUser(std::optional<std::int64_t> userId);
  // Cancels the follow-up and local-change timers (not the poll timer).
  void cancelScheduledRuns();

  // ---- Derived views --------------------------------------------------------

  // Albums the screens show as held: the displaced upload, creation and
  // download holds, the shown new-album holds and the camera-elsewhere holds.
  Ids heldAlbumIds() const;
  std::size_t heldAlbumCount() const { return heldAlbumIds().size(); }
  // Owed downloads with 5 or more failed attempts.
  std::size_t parkedDownloadCount() const;
  bool downloadsHeldFor(std::string_view albumId) const;
  // Some owed download is due at `now` and its album's downloads are not held.
  bool owedDue(SyncTime now) const;
  // Whether an upload placeholder can be sent now.
  bool pushCanSend(const SyncMediaRecord& record) const;
  // Nothing is pending that a library comparison would race with.
  bool idleForComparison(SyncTime now) const;
  // Whether the device camera folder may be linked to the album.
  bool cameraCanLinkTo(std::string_view albumId) const;
  bool hasCameraFolder() const { return cameraFolderPath.has_value(); }
  // True while the manifest window is not walked to its end.
  bool manifestWindowIncomplete() const {
    return pendingManifestAfterId.has_value() || nextManifestAfterId.has_value();
  }

 private:
  friend class SyncStateRestorer;

  SyncMap<SyncMediaRecord> mediaRecords_;
  SyncMap<std::string> pathIndex_;
  // Service checksum to the ids of the records with it.
  SyncMap<SyncIds> checksumIndex_;
  void indexChecksum(const SyncMediaRecord& record);
  void unindexChecksum(const SyncMediaRecord& record);
  SyncMap<OwedDownload> owedDownloads_;
  SyncMap<OwedDeletion> owedDeletions_;
  SyncMap<LocationCheck> locationChecks_;
  SyncMap<ExcludedRow> excludedRows_;
  SyncMap<std::optional<std::string>> uploadAsNew_;
  SyncMap<SyncAlbumManifestItem> failedAlbumRows_;
  Ids serverDeletedAlbumIds_;
  Ids reconcileTouched_;
  SyncDirtyMarks marks_;
};

// The time in UTC as whole seconds since the epoch (milliseconds divided by
// 1000, truncated).
std::int64_t wholeSeconds(SyncTime time);

// Whether a transport allows transfers: offline never, mobile data only with
// the setting, every other kind always.
bool transportAllowsTransfers(NetworkTransport transport, bool syncOnMobileData);

}  // namespace lumarex
