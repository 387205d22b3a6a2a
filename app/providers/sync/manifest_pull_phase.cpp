/*
 * Pulls the service's changes into the local library. A run first retries work owed from earlier
 * pulls, then fetches a window page by page, applies album rows before media rows, and turns media
 * rows into deletions, moves, record updates, excluded entries or downloads. Progress lives in the
 * shared engine state: the pending fields name the page being worked on and the next fields the
 * one after it, copied over once the page is drained. The run can end during a wait, so
 * `run.current()` is checked before going on.
 */
#include "providers/sync/manifest_pull_phase.hpp"

#include <chrono>
#include <exception>
#include <string>

#include "core/log.hpp"
#include "media/library/file_name_fitting.hpp"
#include "models/sync/run_budget.hpp"
#include "models/sync/syncable_file_name.hpp"
#include "providers/sync/adoption_phase.hpp"
#include "providers/sync/camera_album_steps.hpp"
#include "providers/sync/camera_markers.hpp"
#include "providers/sync/downloads_phase.hpp"
#include "providers/sync/library_changes.hpp"
#include "providers/sync/owed_work.hpp"
#include "providers/sync/reconcile_phase.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_crash_point.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_fingerprint.hpp"
#include "providers/sync/sync_state_persistence.hpp"
#include "repositories/albums/album_repository.hpp"
#include "services/sync/sync_repository.hpp"

namespace lumarex {

namespace {

// A continuation page of a reconcile window older than this may have missed
// changes made meanwhile.
constexpr std::chrono::hours kStaleReconcileWindow{1};
// Windows with failing album rows read again before the cursor moves anyway.
constexpr int kFailingWindowsBeforeAdvance = 3;

bool startsWithDot(std::string_view text) {
  return !text.empty() && text.front() == '.';
}

// Album id and name joined, for example "a1|IMG_1.jpg". The service's name is used as sent,
// neither lowered nor sanitised.
std::string windowFileKey(const SyncMediaManifestItem& row) {
  return row.clientAlbumId.value_or("") + "|" + row.originalFilename;
}

// Times of rows and records are compared at whole microseconds: a service
// that sends finer times must not make a row in step look changed.
bool sameInstant(SyncTime a, SyncTime b) {
  // A row at 12.3456789 s and a record at 12.345678 s both floor to 12.345678 and match, while
  // 12.345679 does not.
  return std::chrono::floor<std::chrono::microseconds>(a) == std::chrono::floor<std::chrono::microseconds>(b);
}

bool isOwnRow(const SyncAlbumManifestItem& row) {
  return !row.shared || row.sharedRole == AlbumShareRole::owner;
}

}  // namespace

// Leaves `lastManifestAt` alone, so the next fetch covers the same changes from the same start.
// Clearing `pendingManifestAfterId` is what makes fillPullQueue treat that fetch as the first page
// of a window.
void ManifestPullPhase::restartOpenWindow(SyncEngineState& state) {
  if (!state.pendingManifestCursor && !state.pendingManifestAfterId) return;
  state.pendingManifestCursor.reset();
  state.pendingManifestAfterUpdatedAt.reset();
  state.pendingManifestAfterId.reset();
  state.nextManifestAfterUpdatedAt.reset();
  state.nextManifestAfterId.reset();
  state.deferredTombstones.clear();
  state.windowFileKeys.clear();
}

Task<void> ManifestPullPhase::persistQuietly() {
  try {
    co_await persistence_.persistState();
  } catch (const std::exception& error) {
    log::warning(std::string("sync: the state could not be written: ") + error.what());
  }
}

Task<void> ManifestPullPhase::pullRemoteManifest(const RunContext& run, RunBudget& budget, LibraryChanges& changes,
                                                 const SyncTuning& tuning) {
  budget.pushing = false;
  // One line per pull says how many files went to the trash, however the
  // pull ends.
  struct TrashedLine {
    TombstonesPhase& tombstones;
    ~TrashedLine() {
      if (const int count = tombstones.takeTrashedCount(); count > 0) {
        log::message("sync: " + std::to_string(count) + " files deleted on the service moved to the trash");
      }
    }
  } trashedLine{tombstones_};
  if (co_await albumRows_.retryFailedAlbumRows(run, changes) && run.current()) {
    co_await displaced_.settleDisplacedAlbums(run, changes);
  }
  if (!run.current()) co_return;
  co_await tombstones_.retryOwedDeletions(run, changes);
  if (!run.current()) co_return;
  co_await downloads_.drainConflictDownloads(run, budget, changes, tuning);
  if (!run.current()) co_return;
  co_await downloads_.drainOwedDownloads(run, budget, changes, tuning);
  if (!run.current()) co_return;
  // Only the fetch is skipped. The retries above have run by now, because work owed from earlier
  // pulls remains even when the service reports no change.
  if (canSkipManifestFetch()) co_return;

  // Read before the loop, because maybeAdvanceManifestCursor sets `lastManifestAt` and the end of
  // this method still has to know how the pull began.
  const bool firstPull = !state_.lastManifestAt;
  const bool reconcileAtStart = state_.reconcile.active;
  state_.pullQueue.clear();

  for (;;) {
    if (!run.current()) co_return;
    bool filled = false;
    // C++ does not allow co_await inside a catch handler, so the error is kept here and dealt with
    // after the block, where the state can be written before it is thrown again.
    std::exception_ptr pageError;
    try {
      filled = co_await fillPullQueue(run, changes);
    } catch (...) {
      pageError = std::current_exception();
    }
    if (pageError) {
      // The page's error is the one the run reports; a failing write is not.
      if (state_.reconcile.active && state_.reconcile.clean) {
        // The next continuation page reads this mark and then asks whether the account changed
        // since the window opened. A reconcile that is no longer clean has nothing left to lose
        // and needs no mark.
        state_.reconcile.interrupted = true;
        co_await persistQuietly();
      }
      std::rethrow_exception(pageError);
    }
    if (!filled || !run.current()) co_return;

    const bool drained = co_await downloads_.drainCurrentPage(run, budget, changes, tuning);
    if (!run.current() || !drained) co_return;
    // The page's ids are stored before the position moves past it. A run that ends between the two
    // reads the page again instead of leaving its ids out.
    if (state_.reconcile.active) co_await commitReconcilePage();
    if (!run.current()) co_return;
    // Up to here the pending position still names the page just drained, so a run that stopped
    // earlier fetches it again. On the last page the next fields are empty, which clears the
    // position and ends the loop.
    state_.pendingManifestAfterUpdatedAt = state_.nextManifestAfterUpdatedAt;
    state_.pendingManifestAfterId = state_.nextManifestAfterId;
    co_await persistence_.persistState();
    if (!run.current()) co_return;
    if (!state_.pendingManifestAfterId) break;
  }

  // Deletions of items without a record wait for this point, when the live rows of the whole
  // window have been seen.
  co_await tombstones_.claimDeferredTombstones(run, changes);
  if (!run.current()) co_return;
  const bool failuresInWindow = state_.pullFailuresInWindow;
  co_await maybeAdvanceManifestCursor(run);
  if (!run.current()) co_return;
  // True when the cursor moved and the window was closed. A window kept open because of failures
  // still has its pending cursor, so a reconcile is not finished on it.
  const bool complete = !state_.pendingManifestCursor && !state_.pendingManifestAfterId && !state_.nextManifestAfterId;

  // `lastManifestAt` may also be set by a window that failed too often, so the failure flag is
  // tested as well. Folders are cleared only after a first pull whose album rows were all applied.
  if (firstPull && !failuresInWindow && state_.lastManifestAt) {
    try {
      co_await with_.albumRepository.deleteOrphanedSharedAlbumFolders();
    } catch (const std::exception& error) {
      log::warning(std::string("sync: orphaned shared-album folders stay: ") + error.what());
    }
    if (!run.current()) co_return;
  }
  if (complete && state_.reconcile.active) {
    co_await reconcile_.finishReconcile(run, changes);
    if (!run.current()) co_return;
  } else if (complete) {
    co_await persistence_.persistState();
    if (!run.current()) co_return;
  }
  // During a reconcile fillPullQueue owes the downloads of items without a record instead of
  // queueing them, so they are fetched here, after the walk, rather than waiting for the next run.
  if (reconcileAtStart) co_await downloads_.drainOwedDownloads(run, budget, changes, tuning);
}

Task<bool> ManifestPullPhase::fillPullQueue(const RunContext& run, LibraryChanges& changes) {
  const bool firstOfWindow = !state_.pendingManifestAfterId;
  const bool fullWindow = !state_.lastManifestAt || state_.reconcile.active;
  SyncManifestQuery query;
  // Without `updatedSince` the query sets no lower bound, which is how a first pull and a
  // reconcile read the whole manifest.
  if (state_.lastManifestAt && !state_.reconcile.active) query.updatedSince = formatSyncTime(*state_.lastManifestAt);
  query.afterUpdatedAt = state_.pendingManifestAfterUpdatedAt;
  query.afterId = state_.pendingManifestAfterId;
  // Later pages are asked for with the end fixed by the first page, so the window does not grow
  // while it is walked.
  if (!firstOfWindow && state_.pendingManifestCursor) query.windowEnd = formatSyncTime(*state_.pendingManifestCursor);
  const SyncManifest page = co_await with_.syncRepository.fetchManifest(run.sessionToken().value_or(""), query);
  if (!run.current()) co_return false;

  if (firstOfWindow) {
    state_.pullFailuresInWindow = false;
    state_.deferredTombstones.clear();
    state_.windowFileKeys.clear();
    // The service's time at the first page becomes the next `lastManifestAt`. If that page is
    // served at 12:00 and the walk ends at 12:05, a change made at 12:03 falls into the next
    // window instead of being skipped.
    state_.pendingManifestCursor = page.serverTime;
    if (state_.reconcile.active) {
      // The walk starts over: pages stored by an earlier pass of it are
      // no longer its pages.
      co_await reconcile_.clearReconcilePages();
      if (!run.current()) co_return false;
      state_.reconcile.clean = true;
      state_.reconcile.interrupted = false;
    }
  } else if (state_.reconcile.active) {
    // The cursor is in the service's time, so the device clock is shifted by the known offset
    // before the two are compared.
    const SyncTime serviceNow = with_.now() + state_.serverClockOffset;
    const bool stale = state_.pendingManifestCursor &&
                       serviceNow - *state_.pendingManifestCursor > std::chrono::microseconds(kStaleReconcileWindow);
    // An interruption or an old window alone does not spoil the reconcile; the account must also
    // have changed since the window opened. Once `clean` is false, it stays so until the walk
    // starts over at a first page.
    if (state_.reconcile.clean && (state_.reconcile.interrupted || stale) &&
        accountChangedSince(state_.pendingManifestCursor)) {
      state_.reconcile.clean = false;
    }
    state_.reconcile.interrupted = false;
  }

  // Kept apart from the pending position until the page is drained. Without a further page both
  // become empty, and maybeAdvanceManifestCursor takes that as the end of the window.
  state_.nextManifestAfterUpdatedAt = page.hasMore ? page.nextAfterUpdatedAt : std::nullopt;
  state_.nextManifestAfterId = page.hasMore ? page.nextAfterId : std::nullopt;
  state_.reconcilePageIds.clear();

  if (!page.albums.empty()) {
    // A page with album rows replaces the whole map, so titles from earlier pages do not linger. A
    // page without any leaves it as it is.
    state_.ownServerAlbumTitles.clear();
    for (const SyncAlbumManifestItem& row : page.albums) {
      if (!row.deletedAt && isOwnRow(row) && !startsWithDot(row.title) && isSafeSyncId(row.clientAlbumId)) {
        state_.ownServerAlbumTitles.insert_or_assign(row.clientAlbumId, row.title);
      }
    }
  }
  // The first page of a full window is passed on even without album rows, so that an account with
  // no albums is noted too.
  if (!page.albums.empty() || (fullWindow && firstOfWindow)) {
    noteCameraMarkers(state_, page.albums, fullWindow && firstOfWindow);
  }
  if (!page.albums.empty() || (fullWindow && firstOfWindow)) refreshCameraHolds(state_);
  AlbumRowsEffect effect;
  if (!co_await applyAlbumRows(run, page, changes, effect)) co_return false;
  co_await requestAdoptionReplayAfterAdoptions(state_, persistence_, fullWindow && firstOfWindow);
  if (!run.current()) co_return false;
  if (!page.albums.empty()) {
    // Worked out a second time because the rows just applied may have changed the album list the
    // first call saw.
    refreshCameraHolds(state_);
    co_await persistence_.persistState();
    if (!run.current()) co_return false;
  }
  if (fullWindow && firstOfWindow) state_.albumAdoptionPassDone = true;
  if (effect.deleted || effect.appeared) {
    co_await displaced_.settleDisplacedAlbums(run, changes, effect.deleted, fullWindow && firstOfWindow);
    if (!run.current()) co_return false;
  }
  // Runs after the album rows, so that rows excluded earlier are looked at against the albums and
  // hidden ids as this page leaves them.
  if (!page.albums.empty()) albumRows_.reviveExcludedRows();

  std::vector<SyncMediaManifestItem> downloads;
  for (const SyncMediaManifestItem& row : page.media) {
    if (!run.current()) co_return false;
    if (co_await applyMediaRow(run, row, changes, downloads) == RowEnd::stop) co_return false;
  }
  if (!run.current()) co_return false;
  if (!downloads.empty()) {
    // Rows whose file is already on the device get a record here and are taken out of `downloads`,
    // so only the rest are fetched.
    co_await adoption_.adoptMatchingLocalFiles(run, downloads);
    if (!run.current()) co_return false;
  }

  // A reconcile queues only the items that already have a record. The others become owed
  // downloads, and the state is written at once so that they outlive this run.
  if (state_.reconcile.active) {
    state_.pullQueue.clear();
    for (SyncMediaManifestItem& row : downloads) {
      if (state_.record(row.clientMediaId) != nullptr) {
        state_.pullQueue.push_back(std::move(row));
      } else {
        oweDownload(state_, row);
      }
    }
    co_await persistence_.persistState();
    if (!run.current()) co_return false;
  } else {
    state_.pullQueue = std::move(downloads);
  }
  co_return true;
}

// The album rows of a page: deletions first, then the live rows, each in
// page order. False when the run stopped.
Task<bool> ManifestPullPhase::applyAlbumRows(const RunContext& run, const SyncManifest& page, LibraryChanges& changes,
                                             AlbumRowsEffect& effect) {
  for (const SyncAlbumManifestItem& row : page.albums) {
    if (!row.deletedAt) continue;
    if (!run.current()) co_return false;
    const std::string& id = row.clientAlbumId;
    if (!isSafeSyncId(id)) continue;
    state_.hiddenRemoteAlbumIds.erase(id);
    state_.addServerDeletedAlbumId(id);
    state_.removeFailedAlbumRow(id);
    // A reconcile reads the whole manifest, including deletions from long ago. An album found
    // neither in the list nor in the records has nothing to remove here.
    if (state_.reconcile.active && !state_.albumsById.contains(id) && !state_.albumRecords.contains(id)) continue;
    try {
      if (!co_await albumRows_.applyRemoteAlbumDeletion(run, id)) co_return false;
      changes.markAlbumsChanged();
      effect.deleted = true;
    } catch (const std::exception& error) {
      // A failed deletion does not stop the page. The flag makes maybeAdvanceManifestCursor hold
      // the window open so that the row is met again.
      state_.pullFailuresInWindow = true;
      state_.itemFailuresInRun += 1;
      log::warning("sync: the deleted album " + id + " was not removed: " + error.what());
    }
  }
  for (const SyncAlbumManifestItem& row : page.albums) {
    if (row.deletedAt) continue;
    if (!run.current()) co_return false;
    const std::string& id = row.clientAlbumId;
    if (!isSafeSyncId(id)) continue;
    // Since deletions are applied first, an id that a page lists both as deleted and as live ends
    // up live.
    state_.removeServerDeletedAlbumId(id);
    if (startsWithDot(row.title)) {
      state_.hiddenRemoteAlbumIds.insert(id);
      state_.removeFailedAlbumRow(id);
      continue;
    }
    state_.hiddenRemoteAlbumIds.erase(id);
    // Asked before the row is applied, because applying it may add the album and hide that it was
    // missing.
    const bool lacked = !state_.albumsById.contains(id);
    if (!co_await albumRows_.applyRemoteAlbumRow(run, row, changes)) {
      state_.pullFailuresInWindow = true;
    } else if (lacked) {
      effect.appeared = true;
    }
    if (!run.current()) co_return false;
  }
  co_return true;
}

void ManifestPullPhase::noteExcluded(const SyncMediaManifestItem& row, ExcludedReason reason) {
  ExcludedRow excluded{.albumId = row.clientAlbumId.value_or(""), .reason = reason, .item = row};
  const auto held = state_.excludedRows().find(row.clientMediaId);
  // An entry equal to the one held is not put again, so a row met in several windows causes no
  // needless change.
  if (held != state_.excludedRows().end() && held->second == excluded) return;
  state_.putExcludedRow(row.clientMediaId, std::move(excluded));
}

// A file placed under this row's name would be found again by the scan.
// One it would not list looks deleted to the next push, which would then
// delete the item on the service and on every device.
bool ManifestPullPhase::wouldBeListed(const SyncMediaManifestItem& row) const {
  // The name is tested as it comes out of sanitising and fitting, since either step can change
  // whether the scan lists it.
  const SplitFileName name = splitFileName(with_.albumRepository.sanitizeFileName(row.originalFilename));
  return scanWouldList(fittedFileName(name.base, name.extension));
}

Task<ManifestPullPhase::RowEnd> ManifestPullPhase::applyMediaRow(const RunContext& run,
                                                                 const SyncMediaManifestItem& row,
                                                                 LibraryChanges& changes,
                                                                 std::vector<SyncMediaManifestItem>& downloads) {
  const std::string& id = row.clientMediaId;
  // Noted before any early return, so deleted and excluded rows also count as met on this page.
  if (state_.reconcile.active) state_.reconcilePageIds.push_back(id);
  // An empty album id is not unsafe; a live row with one is excluded further down as having no
  // album.
  const bool albumUnsafe = row.clientAlbumId && !row.clientAlbumId->empty() && !isSafeSyncId(*row.clientAlbumId);
  if (!isSafeSyncId(id) || albumUnsafe) {
    noteExcluded(row, ExcludedReason::unsafeId);
    co_return RowEnd::next;
  }

  if (row.deletedAt) {
    state_.removeExcludedRow(id);
    state_.settleOwedDownload(id);
    const SyncMediaRecord* record = state_.record(id);
    if (record == nullptr) {
      // No record holds this item, so there is nothing to delete yet. Outside a reconcile the row
      // is kept until the window's last page, while a reconcile drops it.
      if (!state_.reconcile.active) state_.deferredTombstones.push_back(row);
      co_return RowEnd::next;
    }
    // Copied before the deletion runs, because that may remove the record. The record's album
    // comes first, since that is where the local file was placed.
    const std::string albumId = !record->albumId.empty() ? record->albumId : row.clientAlbumId.value_or("");
    const TombstoneResult result = state_.reconcile.active ? co_await tombstones_.applyReconcileTombstone(run, row)
                                                           : co_await tombstones_.applyRemoteMediaDeletion(run, row);
    switch (result) {
      case TombstoneResult::stopped:
        co_return RowEnd::stop;
      case TombstoneResult::failed:
        // The failure is owed rather than thrown, so one file that cannot be deleted does not
        // block the page; retryOwedDeletions tries it again in a later pull.
        oweDeletion(state_, row, with_.now());
        break;
      case TombstoneResult::applied:
        if (!albumId.empty()) {
          changes.addAlbum(albumId);
          changes.markAlbumsChanged();
        }
        break;
      case TombstoneResult::nothingToDo:
        break;
    }
    co_return RowEnd::next;
  }

  // The row is live, so a deletion still owed for the same id is cancelled; a later retry would
  // otherwise remove an item the service has.
  state_.settleOwedDeletion(id);
  if (!row.clientAlbumId || row.clientAlbumId->empty()) {
    noteExcluded(row, ExcludedReason::noAlbum);
    co_return RowEnd::next;
  }
  const std::string& albumId = *row.clientAlbumId;
  // Noted before the checks below, so a live row counts as using its name even when its album is
  // hidden.
  state_.windowFileKeys.insert(windowFileKey(row));
  const auto local = state_.albumsById.find(albumId);
  if (state_.hiddenRemoteAlbumIds.contains(albumId) ||
      (local != state_.albumsById.end() && startsWithDot(local->second.title))) {
    noteExcluded(row, ExcludedReason::hiddenAlbum);
    co_return RowEnd::next;
  }

  state_.removeExcludedRow(id);
  if (const auto owed = state_.owedDownloads().find(id);
      owed != state_.owedDownloads().end() && owed->second.item.updatedAt < row.updatedAt) {
    // Only the item is replaced by the newer row, so the later download asks for the current
    // version and the rest of the owed entry is kept.
    state_.putOwedDownload(id, owed->second.withItem(row));
  }

  const SyncMediaRecord* record = state_.record(id);
  if (const auto uploadAsNew = state_.uploadAsNew().find(id); uploadAsNew != state_.uploadAsNew().end()) {
    const std::optional<std::string> checksum = uploadAsNew->second;
    // The mark is used up by the first live row for the id, whether or not it confirms the upload.
    // Its checksum is copied first, as dropping the mark ends the entry.
    state_.dropUploadAsNew(id);
    // The row confirms the upload when its checksum and album are the expected ones. The record
    // then takes the row's time and the file is not downloaded back.
    if (record != nullptr && !row.needsReupload && checksum && !checksum->empty() && checksum == row.checksumSha256 &&
        record->albumId == albumId) {
      SyncMediaRecord confirmed = *record;
      const std::optional<std::string> present =
          co_await fingerprintForPath(with_.fileAccess, state_.albumsById, confirmed.localPath, confirmed.albumId);
      if (!run.current()) co_return RowEnd::stop;
      confirmed.remoteUpdatedAt = row.updatedAt;
      confirmed.checksumSha256 = checksum;
      if (present) confirmed.fingerprint = *present;
      state_.storeRecord(std::move(confirmed));
      co_return RowEnd::next;
    }
  }

  if (row.needsReupload) {
    // Without a record there is no local file to send, and one already marked as pending needs no
    // second mark. Otherwise the stored checksums are cleared along with the fingerprint, so the
    // record no longer vouches for bytes the service lacks.
    if (record == nullptr || record->fingerprint == kPendingUploadFingerprint) co_return RowEnd::next;
    SyncMediaRecord placeholder = *record;
    placeholder.fingerprint = std::string(kPendingUploadFingerprint);
    placeholder.checksumSha256.reset();
    placeholder.localChecksum.reset();
    state_.storeRecord(std::move(placeholder));
    co_return RowEnd::next;
  }

  if (record != nullptr && sameInstant(record->remoteUpdatedAt, row.updatedAt)) co_return RowEnd::next;
  // Same album and same bytes, so only the time is taken over. An empty checksum proves nothing
  // and does not count as a match.
  if (record != nullptr && record->albumId == albumId && record->checksumSha256 && !record->checksumSha256->empty() &&
      record->checksumSha256 == row.checksumSha256) {
    SyncMediaRecord inStep = *record;
    inStep.remoteUpdatedAt = row.updatedAt;
    state_.storeRecord(std::move(inStep));
    co_return RowEnd::next;
  }

  if (!wouldBeListed(row)) {
    noteExcluded(row, ExcludedReason::unlistableName);
    co_return RowEnd::next;
  }
  if (record != nullptr && record->albumId != albumId) {
    const SyncMediaRecord moving = *record;
    // False also covers an item both moved and edited: its checksum differs, nothing is moved, and
    // the row goes on to be downloaded into its new album.
    const bool moved = co_await applyRemoteMediaMove(moving, row, albumId, changes);
    if (!run.current()) co_return RowEnd::stop;
    if (moved) {
      // Stored before anything else runs: a push that met the file in its
      // new folder under the old record would delete the item.
      co_await persistence_.persistState();
      syncCrashPoint("after-remote-move");
      co_return RowEnd::next;
    }
    // Looked up again because the state may have changed while the move was awaited.
    record = state_.record(id);
  }
  if (!state_.albumsById.contains(albumId)) {
    noteExcluded(row, ExcludedReason::albumMissing);
    co_return RowEnd::next;
  }
  const bool held = state_.displacedDownloadHolds.contains(albumId) || state_.cameraDownloadHolds.contains(albumId);
  // A hold delays only items that are new here. One with a record goes on to the download even
  // while its album is held.
  if (held && record == nullptr) {
    oweDownload(state_, row);
    co_return RowEnd::next;
  }
  downloads.push_back(row);
  co_return RowEnd::next;
}

Task<bool> ManifestPullPhase::applyRemoteMediaMove(SyncMediaRecord record, SyncMediaManifestItem row,
                                                   std::string targetAlbumId, LibraryChanges& changes) {
  const bool bothSums =
      record.checksumSha256 && !record.checksumSha256->empty() && row.checksumSha256 && !row.checksumSha256->empty();
  // Two checksums settle the question alone. If either is missing, an equal size is accepted
  // instead, and a file that cannot be examined is not moved.
  if (bothSums) {
    if (*record.checksumSha256 != *row.checksumSha256) co_return false;
  } else {
    const std::optional<LocalSyncFileStat> stat = co_await with_.fileAccess.stat(record.localPath);
    if (!stat || stat->size != row.sizeBytes) co_return false;
  }
  std::string newPath;
  try {
    newPath = co_await with_.albumRepository.moveFileForSync(row.originalFilename, record.localPath, targetAlbumId);
  } catch (const std::exception& error) {
    log::warning(std::string("sync: a file moved on the service stays where it is: ") + error.what());
    co_return false;
  }
  const std::optional<std::string> fingerprint =
      co_await fingerprintForPath(with_.fileAccess, state_.albumsById, newPath, targetAlbumId);
  const std::string oldAlbumId = record.albumId;
  SyncMediaRecord moved = record;
  moved.albumId = targetAlbumId;
  moved.localPath = newPath;
  // When the moved file gives no fingerprint, the old one is kept rather than failing a move that
  // has already happened on disk.
  moved.fingerprint = fingerprint.value_or(record.fingerprint);
  moved.remoteUpdatedAt = row.updatedAt;
  // A row without a checksum does not erase the one the record has.
  if (row.checksumSha256) moved.checksumSha256 = row.checksumSha256;
  moved.localChecksum.reset();
  state_.storeRecord(std::move(moved));
  changes.addAlbum(oldAlbumId);
  changes.addAlbum(targetAlbumId);
  changes.markAlbumsChanged();
  co_return true;
}

Task<void> ManifestPullPhase::maybeAdvanceManifestCursor(const RunContext&) {
  // A queue that still holds rows means downloads are outstanding, and moving the cursor now would
  // leave them behind.
  if (!state_.pendingManifestCursor || !state_.pullQueue.empty()) co_return;
  if (state_.pendingManifestAfterId || state_.nextManifestAfterId) co_return;
  if (state_.pullFailuresInWindow) {
    state_.pullFailureStreak += 1;
    // The first and second failing windows bring the streak to 1 and 2 and are read again. The
    // third brings it to 3, falls through and moves the cursor, so one bad album row cannot hold
    // up the pull forever.
    if (state_.pullFailureStreak < kFailingWindowsBeforeAdvance) {
      // The window stays open; its next fetch starts it again from the
      // unchanged `lastManifestAt`.
      state_.pendingManifestAfterUpdatedAt.reset();
      co_return;
    }
  }
  const bool firstPull = !state_.lastManifestAt;
  if (firstPull && state_.adoptionReplayStarted && !state_.reconcile.active) endAdoptionReplay(state_);
  state_.lastManifestAt = state_.pendingManifestCursor;
  // A first pull has just read the whole manifest, so it is recorded as a clean first reconcile.
  if (firstPull && !state_.reconcile.active) {
    state_.reconcileGeneration = 1;
    state_.reconcile = state_.reconcile.copyWith(ReconcileState::Changes{.clean = true,
                                                                         .reason = std::string("first-sync"),
                                                                         .startedAt = with_.now(),
                                                                         .streak = 0,
                                                                         .clearDigests = true});
  }
  state_.pendingManifestCursor.reset();
  state_.pendingManifestAfterUpdatedAt.reset();
  state_.pendingManifestAfterId.reset();
  state_.nextManifestAfterUpdatedAt.reset();
  state_.nextManifestAfterId.reset();
  // Reset by a window without failures as well as by one that was let through, so only failing
  // windows in a row add up.
  state_.pullFailureStreak = 0;
}

Task<void> ManifestPullPhase::commitReconcilePage() {
  if (state_.persistenceAvailable) {
    // With `pages` at 2 the key ends in 2 and the count becomes 3. The count also rises when the
    // write fails, so the next page never takes over this number.
    const std::string key = std::string(kReconcileSeenPrefix) + std::to_string(state_.reconcile.pages);
    try {
      co_await persistence_.putKey(key, BoxValue(BoxTextList{state_.reconcilePageIds}));
    } catch (const std::exception& error) {
      log::warning("sync: the ids of reconcile page " + key + " were not stored: " + error.what());
    }
  }
  state_.reconcilePageIds.clear();
  state_.reconcile.pages += 1;
}

bool ManifestPullPhase::canSkipManifestFetch() const {
  if (!state_.lastManifestAt || state_.reconcile.active || state_.pendingManifestCursor ||
      state_.pendingManifestAfterId) {
    return false;
  }
  // A status that is missing or does not report the last change proves nothing, so the manifest is
  // fetched.
  if (!state_.status || !state_.status->reportsLastChange) return false;
  if (!state_.status->lastChangeAt) return true;
  // Strictly earlier: a change at the very instant of the last window may have missed it, so equal
  // times lead to a fetch.
  return *state_.status->lastChangeAt < *state_.lastManifestAt;
}

bool ManifestPullPhase::accountChangedSince(std::optional<SyncTime> since) const {
  // Unknown counts as changed, which costs at most a reconcile its clean mark. A status that
  // reports changes but names no time means there were none.
  if (!since || !state_.status || !state_.status->reportsLastChange) return true;
  if (!state_.status->lastChangeAt) return false;
  return *state_.status->lastChangeAt > *since;
}

}  // namespace lumarex
