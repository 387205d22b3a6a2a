/*
 * Keeps the sync engine's media records, owed work and album lists in memory, and tracks which of
 * them the next write must store or delete. A change to a record map goes through a put, store,
 * settle or remove operation, which updates the map, its indexes and the matching mark together. A
 * write then takes the marks with takeMarks and gives back through returnMarks what it could not
 * store. Two resets clear state, one at the start of a run and one for a change of user. The
 * remaining functions answer questions from this state without changing it, such as whether an
 * upload can go out or whether the engine is idle.
 */
#include "providers/sync/sync_engine_state.hpp"

#include <algorithm>

#include "media/library/file_extensions.hpp"

namespace lumarex {

namespace {

// Looks the key up first because erasing by string_view directly needs a newer library than find
// does, while find works with the transparent comparator. The result tells callers whether
// anything changed, so that they mark only real removals.
template <typename Map>
bool eraseKey(Map& map, std::string_view key) {
  const auto it = map.find(key);
  if (it == map.end()) return false;
  map.erase(it);
  return true;
}

// Checks before inserting so that a std::string is built only for a key that is not there yet.
template <typename Set>
void insertKey(Set& set, std::string_view key) {
  if (set.find(key) == set.end()) set.emplace(key);
}

}  // namespace

// ---- Media records ----------------------------------------------------------

const SyncMediaRecord* SyncEngineState::record(std::string_view mediaId) const {
  // The pointer leads into the map node: it stays valid while other records come and go, shows the
  // new content after storeRecord replaces this record, and dangles once the record is removed.
  const auto it = mediaRecords_.find(mediaId);
  return it == mediaRecords_.end() ? nullptr : &it->second;
}

const SyncMediaRecord* SyncEngineState::recordForPath(std::string_view path) const {
  const auto it = pathIndex_.find(path);
  // The index holds only the id, so the answer is also null when the path maps to an id that has
  // no record.
  return it == pathIndex_.end() ? nullptr : record(it->second);
}

// The returned set changes as records are stored and removed, and it is destroyed when the last id
// with this checksum leaves. Copy it before changing records while walking it.
const SyncIds* SyncEngineState::idsWithChecksum(std::string_view checksum) const {
  const auto it = checksumIndex_.find(checksum);
  return it == checksumIndex_.end() ? nullptr : &it->second;
}

void SyncEngineState::indexChecksum(const SyncMediaRecord& record) {
  if (record.checksumSha256) checksumIndex_[*record.checksumSha256].insert(record.clientMediaId);
}

// Must be given the record as it was when indexed, because its old checksum selects the set to
// take the id from.
void SyncEngineState::unindexChecksum(const SyncMediaRecord& record) {
  if (!record.checksumSha256) return;
  const auto it = checksumIndex_.find(*record.checksumSha256);
  if (it == checksumIndex_.end()) return;
  eraseKey(it->second, record.clientMediaId);
  // Dropping the emptied set keeps the rule that idsWithChecksum gives null, and not an empty set,
  // when no record has the checksum.
  if (it->second.empty()) checksumIndex_.erase(it);
}

// The order matters: everything that depends on the old record (the reconcile comparison, its path
// entry, its checksum entry) is done before insert_or_assign overwrites it in place. The id and
// the path are copied because the record is moved into the map.
void SyncEngineState::storeRecord(SyncMediaRecord next) {
  const std::string id = next.clientMediaId;
  const auto old = mediaRecords_.find(id);
  const bool isNew = old == mediaRecords_.end();
  // isNew is tested first, since for a new record `old` is the end iterator and must not be
  // dereferenced. A change of local path alone does not count as touched.
  if (reconcile.active &&
      (isNew || old->second.remoteUpdatedAt != next.remoteUpdatedAt || old->second.albumId != next.albumId ||
       old->second.fingerprint != next.fingerprint || old->second.checksumSha256 != next.checksumSha256)) {
    noteReconcileTouched(id);
  }
  if (!isNew && old->second.localPath != next.localPath) {
    const auto entry = pathIndex_.find(old->second.localPath);
    // The entry goes only if it still names this id. Example: A is stored at "x.jpg", then B at
    // "x.jpg" takes the entry over; when A later moves to "y.jpg", the entry for "x.jpg" must stay
    // with B.
    if (entry != pathIndex_.end() && entry->second == id) pathIndex_.erase(entry);
  }
  if (!isNew) unindexChecksum(old->second);
  const std::string path = next.localPath;
  const auto stored = mediaRecords_.insert_or_assign(id, std::move(next)).first;
  indexChecksum(stored->second);
  pathIndex_.insert_or_assign(path, id);
  eraseKey(restoredPaths, path);
  // Storing an id that was removed since the last write cancels the pending deletion, so the id is
  // never both dirty and removed.
  eraseKey(marks_.removedMediaIds, id);
  marks_.dirtyMediaIds.insert(id);
}

// Edits the record in place: neither its path nor its checksum changes, so both indexes stay
// correct. An unknown id is ignored and leaves no mark.
void SyncEngineState::moveRecordToAlbum(std::string_view mediaId, const std::string& albumId) {
  const auto it = mediaRecords_.find(mediaId);
  if (it == mediaRecords_.end()) return;
  it->second.albumId = albumId;
  eraseKey(marks_.removedMediaIds, it->first);
  marks_.dirtyMediaIds.insert(it->first);
}

void SyncEngineState::forgetPathMapping(const SyncMediaRecord& record) {
  const auto entry = pathIndex_.find(record.localPath);
  if (entry != pathIndex_.end() && entry->second == record.clientMediaId) pathIndex_.erase(entry);
}

// The uploadAsNew entry is dropped before the lookup, so that happens even when the id has no
// record.
void SyncEngineState::removeRecord(std::string_view mediaId) {
  dropUploadAsNew(mediaId);
  const auto it = mediaRecords_.find(mediaId);
  if (it == mediaRecords_.end()) return;
  // A copy, because erasing the node destroys the key, and the id is still needed for the marks
  // below.
  const std::string id = it->first;
  const auto entry = pathIndex_.find(it->second.localPath);
  if (entry != pathIndex_.end() && entry->second == id) pathIndex_.erase(entry);
  unindexChecksum(it->second);
  mediaRecords_.erase(it);
  eraseKey(marks_.dirtyMediaIds, id);
  marks_.removedMediaIds.insert(id);
}

// ---- Records stored one per key -------------------------------------------------

void SyncEngineState::putOwedDownload(const std::string& mediaId, OwedDownload owed) {
  owedDownloads_.insert_or_assign(mediaId, std::move(owed));
  markOwedDirty(mediaId);
}

// The dirty mark is the same one a put leaves, so it says only that the id's entry changed;
// whether the entry is still in the map tells a store from a deletion. The id is read again after
// the erase, so it must not be a view of the map's own key.
bool SyncEngineState::settleOwedDownload(std::string_view mediaId) {
  if (!eraseKey(owedDownloads_, mediaId)) return false;
  markOwedDirty(mediaId);
  return true;
}

// Public so that an id can be marked without replacing its entry. Marking it twice has no further
// effect.
void SyncEngineState::markOwedDirty(std::string_view mediaId) {
  insertKey(marks_.dirtyOwedIds, mediaId);
}

void SyncEngineState::putOwedDeletion(const std::string& mediaId, OwedDeletion owed) {
  owedDeletions_.insert_or_assign(mediaId, std::move(owed));
  markOwedDeletionDirty(mediaId);
}

bool SyncEngineState::settleOwedDeletion(std::string_view mediaId) {
  if (!eraseKey(owedDeletions_, mediaId)) return false;
  markOwedDeletionDirty(mediaId);
  return true;
}

void SyncEngineState::markOwedDeletionDirty(std::string_view mediaId) {
  insertKey(marks_.dirtyOwedDeletionIds, mediaId);
}

void SyncEngineState::putLocationCheck(const std::string& mediaId, LocationCheck check) {
  locationChecks_.insert_or_assign(mediaId, std::move(check));
  markLocationCheckDirty(mediaId);
}

bool SyncEngineState::dropLocationCheck(std::string_view mediaId) {
  if (!eraseKey(locationChecks_, mediaId)) return false;
  markLocationCheckDirty(mediaId);
  return true;
}

void SyncEngineState::markLocationCheckDirty(std::string_view mediaId) {
  insertKey(marks_.dirtyLocationCheckIds, mediaId);
}

void SyncEngineState::putExcludedRow(const std::string& mediaId, ExcludedRow row) {
  excludedRows_.insert_or_assign(mediaId, std::move(row));
  markExcludedDirty(mediaId);
}

bool SyncEngineState::removeExcludedRow(std::string_view mediaId) {
  if (!eraseKey(excludedRows_, mediaId)) return false;
  markExcludedDirty(mediaId);
  return true;
}

void SyncEngineState::markExcludedDirty(std::string_view mediaId) {
  insertKey(marks_.dirtyExcludedIds, mediaId);
}

// ---- Whole keys written only when changed -----------------------------------------

void SyncEngineState::setUploadAsNew(const std::string& mediaId, std::optional<std::string> checksum) {
  uploadAsNew_.insert_or_assign(mediaId, std::move(checksum));
  marks_.uploadAsNewDirty = true;
}

bool SyncEngineState::dropUploadAsNew(std::string_view mediaId) {
  if (!eraseKey(uploadAsNew_, mediaId)) return false;
  marks_.uploadAsNewDirty = true;
  return true;
}

void SyncEngineState::putFailedAlbumRow(SyncAlbumManifestItem row) {
  // Copied out first because the row that holds the id is moved in the next call.
  const std::string id = row.clientAlbumId;
  failedAlbumRows_.insert_or_assign(id, std::move(row));
  marks_.failedAlbumRowsDirty = true;
}

bool SyncEngineState::removeFailedAlbumRow(std::string_view albumId) {
  if (!eraseKey(failedAlbumRows_, albumId)) return false;
  marks_.failedAlbumRowsDirty = true;
  return true;
}

void SyncEngineState::addServerDeletedAlbumId(const std::string& albumId) {
  // insert reports false for an id already in the set, so a repeated add does not cause the whole
  // key to be written again.
  if (serverDeletedAlbumIds_.insert(albumId).second) marks_.serverDeletedAlbumIdsDirty = true;
}

bool SyncEngineState::removeServerDeletedAlbumId(std::string_view albumId) {
  if (!eraseKey(serverDeletedAlbumIds_, albumId)) return false;
  marks_.serverDeletedAlbumIdsDirty = true;
  return true;
}

void SyncEngineState::noteReconcileTouched(const std::string& mediaId) {
  if (reconcileTouched_.insert(mediaId).second) marks_.reconcileTouchedDirty = true;
}

void SyncEngineState::clearReconcileTouched() {
  // Returning early on an empty set avoids marking the key for a write that would change nothing.
  if (reconcileTouched_.empty()) return;
  reconcileTouched_.clear();
  marks_.reconcileTouchedDirty = true;
}

// ---- Marks ----------------------------------------------------------------------

SyncDirtyMarks SyncEngineState::takeMarks() {
  // Leaves fresh, empty marks behind, so changes made while the write is under way gather
  // separately from those it took.
  return std::exchange(marks_, SyncDirtyMarks{});
}

// Merges into the marks gathered since takeMarks and does not replace them. Example: id A was
// taken as dirty and its write failed, but A was removed meanwhile; it now stands in
// removedMediaIds, so the first loop skips it and only the deletion remains. The second loop does
// the same the other way round.
void SyncEngineState::returnMarks(const SyncDirtyMarks& unwritten) {
  for (const auto& id : unwritten.dirtyMediaIds) {
    if (!marks_.removedMediaIds.contains(id)) marks_.dirtyMediaIds.insert(id);
  }
  for (const auto& id : unwritten.removedMediaIds) {
    if (!marks_.dirtyMediaIds.contains(id)) marks_.removedMediaIds.insert(id);
  }
  // These kinds have no separate removed set, so old and new marks cannot contradict each other
  // and a plain union is enough.
  marks_.dirtyOwedIds.insert(unwritten.dirtyOwedIds.begin(), unwritten.dirtyOwedIds.end());
  marks_.dirtyOwedDeletionIds.insert(unwritten.dirtyOwedDeletionIds.begin(), unwritten.dirtyOwedDeletionIds.end());
  marks_.dirtyLocationCheckIds.insert(unwritten.dirtyLocationCheckIds.begin(), unwritten.dirtyLocationCheckIds.end());
  marks_.dirtyExcludedIds.insert(unwritten.dirtyExcludedIds.begin(), unwritten.dirtyExcludedIds.end());
  // The flags are combined with OR, so a flag raised since the marks were taken is never lowered
  // here.
  marks_.legacyExcludedRowsPending |= unwritten.legacyExcludedRowsPending;
  marks_.uploadAsNewDirty |= unwritten.uploadAsNewDirty;
  marks_.failedAlbumRowsDirty |= unwritten.failedAlbumRowsDirty;
  marks_.serverDeletedAlbumIdsDirty |= unwritten.serverDeletedAlbumIdsDirty;
  marks_.reconcileTouchedDirty |= unwritten.reconcileTouchedDirty;
}

// ---- Resets -----------------------------------------------------------------------

void SyncEngineState::resetPerRun(bool ownStorageNotConfigured) {
  itemFailuresInRun = 0;
  cameraLinkRefusedInRun = false;
  owedAlbumsInRun.clear();
  // The caches also remember files that could not be hashed, so emptying them gives those files
  // another try in the new run.
  contentHashCache.clear();
  quickHashCache.clear();
  uploadsHeldForLocationAccess = false;
  tooLargeInRun.clear();
  failedAlbumsInRun.clear();
  uploadsBlockedByStorage = ownStorageNotConfigured;
  uploadsWaitingForStorage = false;
  pulledInRun = false;
  editsAwaitingPull.clear();
}

bool SyncEngineState::serviceCopyWaits(const std::string& id) const {
  // The two keyed lookups come before the linear scan of the queue, which runs only when neither
  // has the id.
  return owedDownloads_.contains(id) || conflictDownloads.contains(id) ||
         std::ranges::any_of(pullQueue, [&](const SyncMediaManifestItem& row) { return row.clientMediaId == id; });
}

void SyncEngineState::resetForUser(std::optional<std::int64_t> userId) {
  // Raised before anything is cleared, so that jobs of earlier runs are already superseded when
  // the state goes.
  runGeneration.next();
  stateUserId = userId;

  itemFailuresInRun = 0;
  pullFailuresInWindow = false;
  pullFailureStreak = 0;
  stalledDrainStreak = 0;
  lastFullScanAt.reset();
  localLibraryDirty = true;
  serverClockOffset = std::chrono::microseconds{0};
  libraryComparison = SyncLibraryComparison::unknown;
  mediaLocationAccessMissing = false;
  uploadsHeldForLocationAccess = false;

  mediaRecords_.clear();
  checksumIndex_.clear();
  // Clearing the record maps marks nothing, and ids marked earlier are dropped too, so afterwards
  // the marks name no single record of the previous user. Only the whole-key flags set further
  // down ask for a write.
  marks_.dirtyMediaIds.clear();
  marks_.removedMediaIds.clear();
  pathIndex_.clear();
  albumRecords.clear();
  pendingMediaMoves.clear();
  suppressedMedia.clear();
  pendingUploads.clear();
  pullQueue.clear();
  conflictDownloads.clear();
  owedDownloads_.clear();
  marks_.dirtyOwedIds.clear();
  owedDeletions_.clear();
  marks_.dirtyOwedDeletionIds.clear();
  excludedRows_.clear();
  marks_.dirtyExcludedIds.clear();
  hiddenRemoteAlbumIds.clear();
  reconcileTouched_.clear();
  failedAlbumRows_.clear();
  uploadAsNew_.clear();
  serverDeletedAlbumIds_.clear();
  // The whole keys of the emptied fields go at the next write.
  marks_.uploadAsNewDirty = true;
  marks_.failedAlbumRowsDirty = true;
  marks_.serverDeletedAlbumIdsDirty = true;
  marks_.reconcileTouchedDirty = true;
  tooLargePathsInRun.clear();
  editsAwaitingPull.clear();
  tooLargeFingerprints.clear();
  tooLargeInRun.clear();
  pendingAlbumDeletions.clear();
  absentAlbumIds.clear();
  displacedUploadHolds.clear();
  displacedDownloadHolds.clear();
  displacedNewAlbumHolds.clear();
  newAlbumHolds.clear();
  newAlbumHoldsShown.clear();
  overlappingAlbums.clear();
  cameraUploadHolds.clear();
  cameraElsewhereHolds.clear();
  cameraDownloadHolds.clear();
  cameraElsewhereAlbumId.reset();
  libraryRootPath.reset();
  locationChecks_.clear();
  marks_.dirtyLocationCheckIds.clear();
  albumsById.clear();
  ownServerAlbumTitles.clear();
  // The rest of the run's bookkeeping and of the manifest window: nothing of
  // them belongs to the new user.
  deferredTombstones.clear();
  windowFileKeys.clear();
  reconcilePageIds.clear();
  owedAlbumsInRun.clear();
  contentHashCache.clear();
  quickHashCache.clear();
  failedAlbumsInRun.clear();
  scanFingerprints.clear();
  cameraLinkRefusedInRun = false;
  adoptedAlbumCount = 0;
  lastDownloadFailureWasRowFault = false;

  reconcile = ReconcileState{};
  reconcileGeneration = 0;
  albumAdoptionPassDone = false;
  adoptionReplay = false;
  adoptionReplayStarted = false;
  cameraAlbum = CameraAlbumState{};
  locationBackfill = LocationBackfill{};
  cameraQuestionCandidates.reset();
  cameraFolderPath.reset();
  pendingManifestCursor.reset();
  pendingManifestAfterUpdatedAt.reset();
  pendingManifestAfterId.reset();
  nextManifestAfterUpdatedAt.reset();
  nextManifestAfterId.reset();
  lastManifestAt.reset();
  lastSuccessfulSyncAt.reset();
  lastErrorKind.reset();
  status.reset();

  cancelScheduledRuns();
}

void SyncEngineState::cancelScheduledRuns() {
  followUpTimer.cancel();
  localChangeTimer.cancel();
}

// ---- Derived views ----------------------------------------------------------------

SyncEngineState::Ids SyncEngineState::heldAlbumIds() const {
  // Collected in a set, so an album held for several reasons appears, and is counted by
  // heldAlbumCount, once.
  Ids held;
  for (const Ids* set : {&displacedUploadHolds, &displacedNewAlbumHolds, &displacedDownloadHolds, &newAlbumHoldsShown,
                         &cameraElsewhereHolds}) {
    held.insert(set->begin(), set->end());
  }
  return held;
}

std::size_t SyncEngineState::parkedDownloadCount() const {
  return static_cast<std::size_t>(
      std::ranges::count_if(owedDownloads_, [](const auto& entry) { return entry.second.parked(); }));
}

bool SyncEngineState::downloadsHeldFor(std::string_view albumId) const {
  return displacedDownloadHolds.contains(albumId) || cameraDownloadHolds.contains(albumId);
}

// Both conditions must hold for the same download: one that is due in a held album and another
// that is not yet due in a free album give false together.
bool SyncEngineState::owedDue(SyncTime now) const {
  return std::ranges::any_of(owedDownloads_, [&](const auto& entry) {
    return entry.second.dueAt(now) && !downloadsHeldFor(entry.second.item.clientAlbumId.value_or(""));
  });
}

bool SyncEngineState::pushCanSend(const SyncMediaRecord& record) const {
  const auto album = albumsById.find(record.albumId);
  // An album missing from this run's list counts as not editable.
  if (album == albumsById.end() || !album->second.canEditMedia) return false;
  // Without a status answer it is unknown whether raw images are accepted, so they wait. The size
  // limit below works the other way: without a status it is not applied.
  if (isRawImagePath(record.localPath) && !(status && status->rawSupport)) return false;
  if (tooLargePathsInRun.contains(record.localPath)) return false;
  // A limit of 0 or less means no limit. A file of exactly the limit passes: with a limit of 100
  // bytes, 100 goes and 101 does not. A file whose size is not known passes too.
  if (status && status->maxUploadBytes && *status->maxUploadBytes > 0) {
    const auto size = record.fingerprintSize();
    if (size && *size > *status->maxUploadBytes) return false;
  }
  return true;
}

bool SyncEngineState::idleForComparison(SyncTime now) const {
  // Without a manifest cursor, no pull has been completed to compare against.
  if (!lastManifestAt) return false;
  if (pendingManifestCursor || pendingManifestAfterUpdatedAt || pendingManifestAfterId || nextManifestAfterUpdatedAt ||
      nextManifestAfterId) {
    return false;
  }
  if (!pendingUploads.empty() || !pullQueue.empty() || !conflictDownloads.empty()) return false;
  if (!pendingMediaMoves.empty() || !pendingAlbumDeletions.empty() || !owedDeletions_.empty()) return false;
  // Unlike owedDue, this ignores the download holds, so a due download in a held album still
  // counts as pending. One that is not yet due does not.
  if (std::ranges::any_of(owedDownloads_, [&](const auto& entry) { return entry.second.dueAt(now); })) return false;
  // Placeholders that cannot be sent now, such as those in a view-only album, do not count;
  // otherwise they would keep the engine from ever being idle.
  return std::ranges::none_of(mediaRecords_, [&](const auto& entry) {
    return entry.second.fingerprint == kPendingUploadFingerprint && pushCanSend(entry.second);
  });
}

bool SyncEngineState::cameraCanLinkTo(std::string_view albumId) const {
  const auto album = albumsById.find(albumId);
  // An album that is not in the run's list has nothing here that rules it out, so linking is
  // allowed.
  if (album == albumsById.end()) return true;
  const Album& a = album->second;
  if (a.storageType != AlbumStorageType::managed || a.shared || a.itemCount > 0) return false;
  // Checked besides itemCount, because a record may name the album even when its count is 0.
  return std::ranges::none_of(mediaRecords_, [&](const auto& entry) { return entry.second.albumId == albumId; });
}

std::int64_t wholeSeconds(SyncTime time) {
  // Both steps round toward zero: 1,999 ms gives 1, and a time 1,500 ms before the epoch gives -1,
  // not -2.
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() / 1000;
}

bool transportAllowsTransfers(NetworkTransport transport, bool syncOnMobileData) {
  // Has no default case, so compilers that check switches over enums can warn when a new transport
  // is not handled. The return after the switch covers a value outside the named ones and allows
  // transfers.
  switch (transport) {
    case NetworkTransport::offline:
      return false;
    case NetworkTransport::mobile:
      return syncOnMobileData;
    case NetworkTransport::wifi:
    case NetworkTransport::ethernet:
    case NetworkTransport::vpnOrOther:
    case NetworkTransport::unknown:
      return true;
  }
  return true;
}

}  // namespace lumarex
