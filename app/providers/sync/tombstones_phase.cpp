/*
 * Carries out deletions reported by the server on the local files, by way of the trash. A row with
 * a record is applied to the recorded path, and a row without one must first find its file by
 * album, name, size and content. Files edited since their sync are kept and set up as new items.
 * Each step reports whether it was applied, failed, had nothing to do or was stopped, and the
 * deferred and retry passes use that to owe, settle or keep the deletion. Awaits let the run end
 * in between, so run.current() is asked again before the work goes on.
 */
#include "providers/sync/tombstones_phase.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/log.hpp"
#include "providers/sync/library_changes.hpp"
#include "providers/sync/owed_work.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_fingerprint.hpp"
#include "providers/sync/sync_state_persistence.hpp"
#include "repositories/albums/album_repository.hpp"

namespace lumarex {

namespace {

void noteChange(LibraryChanges& changes, const std::string& albumId) {
  // The id is empty when an owed deletion has neither a record nor an album in its row; there is
  // then no album to report.
  if (albumId.empty()) return;
  changes.addAlbum(albumId);
  changes.markAlbumsChanged();
}

}  // namespace

Task<std::optional<std::string>> TombstonesPhase::fingerprintOf(const std::string& path,
                                                                const std::string& albumId) const {
  return fingerprintForPath(with_.fileAccess, state_.albumsById, path, albumId);
}

// The quick hash decides when the row has one, otherwise the SHA-256 does. A file whose hash
// cannot be had counts as different. A row with neither hash matches, which leaves the decision to
// the name and size already compared.
Task<bool> TombstonesPhase::contentMatches(const std::string& path, const SyncMediaManifestItem& row) const {
  if (row.quickHash && !row.quickHash->empty()) {
    const std::optional<std::string> quick = co_await with_.fileAccess.quickHashHex(path);
    co_return quick&&* quick == *row.quickHash;
  }
  if (row.checksumSha256 && !row.checksumSha256->empty()) {
    const std::optional<std::string> sum = co_await with_.fileAccess.sha256Hex(path);
    co_return sum&&* sum == *row.checksumSha256;
  }
  co_return true;
}

void TombstonesPhase::reportItemFailure(const std::string& path) {
  state_.itemFailuresInRun += 1;
  log::warning("sync: Could not remove " + path + ".");
}

Task<bool> TombstonesPhase::removeLocally(std::string path, std::string albumId) {
  // Only the trash removes files for the service: without one the file
  // stays and the deletion is owed, so nothing is ever lost for good.
  if (!with_.trashFileForSync) co_return false;
  const std::optional<TrashOutcome> outcome = co_await with_.trashFileForSync(std::move(path), std::move(albumId));
  // No outcome and a failed one both mean the file may still be there, so the caller must not
  // treat the deletion as done.
  if (!outcome || *outcome == TrashOutcome::failed) co_return false;
  // Other outcomes also count as removed, but just a file that really went to the trash raises the
  // count.
  if (*outcome == TrashOutcome::trashed) trashed_ += 1;
  co_return true;
}

Task<TombstoneResult> TombstonesPhase::applyRemoteMediaDeletion(const RunContext& run,
                                                                const SyncMediaManifestItem& row) {
  const SyncMediaRecord* record = state_.record(row.clientMediaId);
  if (record == nullptr) co_return co_await claimRecordlessTombstone(run, row);
  const std::string path = record->localPath;
  // An edit this run holds back until its pull would have gone up before the
  // deletion came down, and so outlived it: it stays, as a new item.
  if (std::ranges::any_of(state_.editsAwaitingPull,
                          [&](const LocalSyncMediaFile& edit) { return edit.path == path; })) {
    // Goes through the comparison of the file with its record instead of straight to the trash.
    co_return co_await applyReconcileTombstone(run, row);
  }
  co_return co_await trashRecordedFile(run, row);
}

Task<TombstoneResult> TombstonesPhase::trashRecordedFile(const RunContext& run, const SyncMediaManifestItem& row) {
  const SyncMediaRecord* record = state_.record(row.clientMediaId);
  if (record == nullptr) co_return TombstoneResult::nothingToDo;
  // Copied because the record pointer may no longer be valid after the await, while the path is
  // still needed for the messages.
  const std::string path = record->localPath;
  bool removed = false;
  // An exception from the trash ends like a plain refusal: removed stays false, the record stays
  // and the failure is reported.
  try {
    removed = co_await removeLocally(path, record->albumId);
  } catch (const std::exception& error) {
    log::warning(std::string("sync: the trash refused ") + path + ": " + error.what());
  }
  // Asked before the state is touched, so a run that has ended neither drops the record nor counts
  // a failure.
  if (!run.current()) co_return TombstoneResult::stopped;
  if (removed) {
    state_.removeRecord(row.clientMediaId);
    co_return TombstoneResult::applied;
  }
  reportItemFailure(path);
  co_return TombstoneResult::failed;
}

Task<TombstoneResult> TombstonesPhase::applyReconcileTombstone(const RunContext& run,
                                                               const SyncMediaManifestItem& row) {
  const SyncMediaRecord* found = state_.record(row.clientMediaId);
  if (found == nullptr) co_return TombstoneResult::nothingToDo;
  // A full copy, since the awaits below may change the map and removeRecord takes the original
  // away while its fields are still needed.
  const SyncMediaRecord record = *found;
  const std::optional<std::string> fingerprint = co_await fingerprintOf(record.localPath, record.albumId);
  if (!run.current()) co_return TombstoneResult::stopped;
  // With no fingerprint to compare, the file counts as unchanged and the deletion goes ahead
  // through the trash.
  bool unchanged = !fingerprint || *fingerprint == record.fingerprint;
  // A different fingerprint alone does not prove an edit. If the content still has the recorded
  // checksum, the file is treated as unchanged; if the checksum cannot be computed, it counts as
  // edited and stays.
  if (!unchanged && record.checksumSha256 && !record.checksumSha256->empty()) {
    const std::optional<std::string> sum = co_await with_.fileAccess.sha256Hex(record.localPath, run.stopToken());
    if (!run.current()) co_return TombstoneResult::stopped;
    unchanged = sum && *sum == *record.checksumSha256;
  }
  if (unchanged) co_return co_await trashRecordedFile(run, row);

  // Edited here after it was synced: the file stays and goes up again.
  state_.removeRecord(record.clientMediaId);
  SyncMediaRecord placeholder;
  // The file needs a new id because the old one belongs to the deleted item. The pending
  // fingerprint and the dirty flag set below mark it as waiting to go up.
  placeholder.clientMediaId = with_.newUuid();
  placeholder.albumId = record.albumId;
  placeholder.localPath = record.localPath;
  placeholder.fingerprint = std::string(kPendingUploadFingerprint);
  placeholder.remoteUpdatedAt = SyncTime{};
  placeholder.origin = SyncMediaOrigin::local;
  state_.storeRecord(std::move(placeholder));
  state_.localLibraryDirty = true;
  // The deletion is finished even though no file was removed, so retryOwedDeletions settles it and
  // does not try it again on the new item.
  co_return TombstoneResult::nothingToDo;
}

Task<TombstoneResult> TombstonesPhase::claimRecordlessTombstone(const RunContext& run,
                                                                const SyncMediaManifestItem& row) {
  // Without an album or a positive size there is too little to identify a file by, so nothing is
  // searched.
  if (!row.clientAlbumId || row.clientAlbumId->empty() || row.sizeBytes <= 0) co_return TombstoneResult::nothingToDo;
  const std::string albumId = *row.clientAlbumId;
  const std::optional<std::string> path =
      co_await with_.albumRepository.existingFilePathInAlbum(albumId, row.originalFilename);
  if (!run.current()) co_return TombstoneResult::stopped;
  // A path that a record already uses, or one listed as restored, is not this row's to remove,
  // even if its name matches.
  if (!path || state_.pathIndex().contains(*path) || state_.restoredPaths.contains(*path)) {
    co_return TombstoneResult::nothingToDo;
  }
  const std::optional<LocalSyncFileStat> stat = co_await with_.fileAccess.stat(*path);
  if (!run.current()) co_return TombstoneResult::stopped;
  if (!stat || stat->size != row.sizeBytes) co_return TombstoneResult::nothingToDo;
  // Name and size alone may meet another picture: when the row tells its
  // content, the file must have that content too.
  const bool same = co_await contentMatches(*path, row);
  if (!run.current()) co_return TombstoneResult::stopped;
  if (!same) co_return TombstoneResult::nothingToDo;

  bool removed = false;
  try {
    removed = co_await removeLocally(*path, albumId);
  } catch (const std::exception& error) {
    log::warning(std::string("sync: the trash refused ") + *path + ": " + error.what());
  }
  if (removed) co_return TombstoneResult::applied;
  // After a failed removal the path is noted with its current fingerprint and the deleted item's
  // id, replacing an earlier note for the same path. A file that gives no fingerprint gets no
  // note.
  if (const auto fingerprint = co_await fingerprintOf(*path, albumId)) {
    state_.suppressedMedia.insert_or_assign(
        *path,
        SuppressedMediaRecord{.localPath = *path, .fingerprint = *fingerprint, .clientMediaId = row.clientMediaId});
  }
  reportItemFailure(*path);
  co_return TombstoneResult::failed;
}

Task<void> TombstonesPhase::claimDeferredTombstones(const RunContext& run, LibraryChanges& changes) {
  // Takes the list out of the state first, so rows added during an await below cannot disturb this
  // loop.
  const std::vector<SyncMediaManifestItem> rows = std::exchange(state_.deferredTombstones, {});
  for (const SyncMediaManifestItem& row : rows) {
    if (!run.current()) co_return;
    // Rows without an album are passed over before the name check, which needs the album: a live
    // file is listed under a key such as "album1|IMG_1.jpg".
    if (!row.clientAlbumId || row.clientAlbumId->empty()) continue;
    // A live row of the same window uses this name in this album.
    if (state_.windowFileKeys.contains(*row.clientAlbumId + "|" + row.originalFilename)) continue;
    const TombstoneResult result = co_await claimRecordlessTombstone(run, row);
    if (result == TombstoneResult::applied) noteChange(changes, *row.clientAlbumId);
    // A failed removal becomes owed work, which retryOwedDeletions takes up later.
    if (result == TombstoneResult::failed) oweDeletion(state_, row, with_.now());
  }
  state_.windowFileKeys.clear();
}

Task<void> TombstonesPhase::retryOwedDeletions(const RunContext& run, LibraryChanges& changes) {
  if (state_.owedDeletions().empty()) co_return;
  const SyncTime now = with_.now();
  // Works on a copy because putOwedDeletion and settleOwedDeletion change the state's map while
  // this loop runs.
  const SyncMap<OwedDeletion> owed = state_.owedDeletions();
  bool changed = false;
  std::exception_ptr error;
  try {
    for (const auto& [id, deletion] : owed) {
      if (!run.current()) break;
      // An entry still in its waiting time is left as it is and does not count as a change.
      if (!backoffOver(deletion.notBefore, now, kOwedBackoffCap)) continue;
      const SyncMediaRecord* record = state_.record(id);
      // Read before the deletion is applied, since that can remove the record and its album id
      // with it.
      const std::string albumId =
          record != nullptr ? record->albumId : deletion.item.clientAlbumId.value_or(std::string());
      TombstoneResult result = TombstoneResult::nothingToDo;
      // A record updated on the server after the deletion outlives it. With a deletion of 10:00
      // and a record of 10:05, the file stays and the owed entry is settled.
      if (record != nullptr && deletion.item.updatedAt < record->remoteUpdatedAt) {
        result = TombstoneResult::nothingToDo;  // changed after its deletion
      } else if (record == nullptr) {
        result = co_await applyRemoteMediaDeletion(run, deletion.item);
      } else {
        // Time has passed since the deletion arrived, so a recorded file is compared with its
        // record first; an edit made meanwhile is kept.
        result = co_await applyReconcileTombstone(run, deletion.item);
      }
      // The entry stays owed as it was, without counting as a failed attempt.
      if (result == TombstoneResult::stopped) break;
      changed = true;
      if (result == TombstoneResult::failed) {
        state_.putOwedDeletion(id, deletion.failedAt(now));
        continue;
      }
      state_.settleOwedDeletion(id);
      if (result == TombstoneResult::applied) noteChange(changes, albumId);
    }
  } catch (...) {
    // Held until after the write because a catch block cannot contain co_await. Entries settled
    // before the error are thus stored before it is raised again.
    error = std::current_exception();
  }
  if (changed) co_await persistence_.persistState();
  if (error) std::rethrow_exception(error);
}

}  // namespace lumarex
