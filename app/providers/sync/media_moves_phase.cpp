/*
 * Settles each pending album move by what the service answers, one batch at a time. A move leaves
 * the pending map once it has a verdict, and its record then keeps the new place, is pointed back
 * at the old one, or follows a file that was put back on disk. State is saved after the batches
 * and before the albums provider and the refusal callback hear of the outcome. The run is checked
 * again after awaits, since a run that has been replaced must not go on changing shared state.
 */
#include "providers/sync/media_moves_phase.hpp"

#include <filesystem>
#include <set>

#include "core/log.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_state_persistence.hpp"
#include "repositories/albums/album_repository.hpp"
#include "services/api/api_exception.hpp"
#include "services/sync/sync_repository.hpp"

namespace lumarex {

// Changes only album and path, so the recorded fingerprint stays. Callers erase the pending entry
// first; a record that is gone by now is skipped.
void MediaMovesPhase::pointBack(const PendingMediaMove& move) {
  const SyncMediaRecord* record = state_.record(move.clientMediaId);
  if (record == nullptr) return;
  SyncMediaRecord::Changes changes;
  changes.albumId = move.fromAlbumId;
  changes.localPath = move.fromPath;
  state_.storeRecord(record->copyWith(changes));
}

Task<void> MediaMovesPhase::pushPendingMoves(const RunContext& run) {
  if (state_.readOnlyRun || state_.pendingMediaMoves.empty()) co_return;
  std::vector<PendingMediaMove> snapshot;
  // A copy is walked because the loops below erase from the map and suspend while doing so.
  for (const auto& [id, move] : state_.pendingMediaMoves) snapshot.push_back(move);

  std::set<std::string> changedAlbums;
  int refused = 0;
  bool stale = false;
  // With 250 moves the batches are 0 to 99, 100 to 199 and 200 to 249.
  for (std::size_t start = 0; start < snapshot.size() && !stale; start += kMovesPerRequest) {
    const std::size_t end = std::min(snapshot.size(), start + kMovesPerRequest);
    std::vector<SyncMediaMoveRequest> batch;
    for (std::size_t i = start; i < end; ++i) batch.push_back({snapshot[i].toAlbumId, snapshot[i].clientMediaId});

    std::map<std::string, SyncMediaMoveResult, std::less<>> results;
    std::optional<ApiException> failure;
    try {
      results = co_await with_.syncRepository.moveMedia(std::move(batch), run.sessionToken().value_or(""));
    } catch (const ApiException& error) {
      failure = error;
    }
    if (failure) {
      const std::optional<int> status = failure->statusCode();
      if (status == 404 || status == 405) {
        // The service cannot move: every move left becomes a delete at the
        // old place and an upload at the new one.
        for (std::size_t i = start; i < snapshot.size(); ++i) {
          // Starts at this batch, not at zero: if the second batch gets the 405, moves 0 to 99
          // keep the verdicts they already have.
          state_.pendingMediaMoves.erase(snapshot[i].clientMediaId);
          pointBack(snapshot[i]);
        }
        break;
      }
      // May rethrow, which ends the phase before the save below. Otherwise the failure is counted,
      // and this batch and the later ones stay pending.
      handleItemFailure(state_, std::make_exception_ptr(*failure));
      break;
    }
    if (!run.current()) co_return;

    for (std::size_t i = start; i < end; ++i) {
      const PendingMediaMove& move = snapshot[i];
      const auto result = results.find(move.clientMediaId);
      // No verdict for this id, so the entry stays pending for a later push.
      if (result == results.end()) continue;
      state_.pendingMediaMoves.erase(move.clientMediaId);
      if (result->second.moved) {
        const SyncMediaRecord* record = state_.record(move.clientMediaId);
        // The record takes over the service's change time when one is given; without it the record
        // stays as it was.
        if (record != nullptr && result->second.updatedAt) {
          SyncMediaRecord::Changes changes;
          changes.remoteUpdatedAt = *result->second.updatedAt;
          state_.storeRecord(record->copyWith(changes));
        }
      } else if (result->second.status == "forbidden") {
        // Undoing the move can change both folders, so both albums are named to the albums
        // provider afterwards.
        changedAlbums.insert(move.fromAlbumId);
        changedAlbums.insert(move.toAlbumId);
        co_await undoRefusedMove(run, move, result->second.row);
        if (!run.current()) {
          // The break leaves only the inner loop; the flag stops the batch loop and skips the save
          // and the notices.
          stale = true;
          break;
        }
        ++refused;
      } else {
        pointBack(move);
      }
    }
  }
  if (stale) co_return;

  co_await persistence_.persistState();
  if (!run.current()) co_return;
  if (!changedAlbums.empty()) {
    co_await with_.albumsProvider.applyRemoteLibraryChanges(true, changedAlbums);
    if (!run.current()) co_return;
  }
  if (refused > 0 && with_.onSharedMoveRefused) with_.onSharedMoveRefused(refused);
}

// The move is taken by value, so it stays valid in the coroutine across its awaits. The file goes
// back, or the record is dropped and the service's row is queued for download.
Task<void> MediaMovesPhase::undoRefusedMove(const RunContext& run, PendingMediaMove move,
                                            std::optional<SyncMediaManifestItem> row) {
  if (state_.record(move.clientMediaId) == nullptr) co_return;
  std::optional<std::string> back;
  const auto atNew = co_await with_.fileAccess.stat(move.toPath);
  const auto atOld = co_await with_.fileAccess.stat(move.fromPath);
  if (!run.current()) co_return;
  // Needs the file at the new place and nothing at the old one. If both or neither exist, `back`
  // stays empty and the record is given up.
  if (atNew && !atOld) {
    try {
      // The album store picks the name: the old file name, made unique there.
      back = co_await with_.albumRepository.moveFileForSync(std::filesystem::path(move.fromPath).filename().string(),
                                                            move.toPath, move.fromAlbumId);
    } catch (const std::exception& error) {
      log::message(std::string("sync: a refused move could not be put back: ") + error.what());
      back.reset();
    }
    if (!run.current()) co_return;
  }
  if (back) {
    // The fingerprint contains the file's path within the album, and the store may have chosen
    // another name, so it is computed afresh.
    const std::optional<std::string> fingerprint = co_await records_.fingerprintForPath(*back, move.fromAlbumId);
    if (!run.current()) co_return;
    // Looked up again because the record may have been replaced or removed during the awaits.
    const SyncMediaRecord* record = state_.record(move.clientMediaId);
    if (record == nullptr) co_return;
    SyncMediaRecord::Changes changes;
    changes.albumId = move.fromAlbumId;
    changes.localPath = *back;
    changes.fingerprint = fingerprint;
    state_.storeRecord(record->copyWith(changes));
    co_return;
  }
  // Only the record goes; a file still at the new place is left on disk.
  state_.removeRecord(move.clientMediaId);
  // Queues the row only if it is live, names this same item, has a usable id and says which album
  // it belongs to.
  if (row && !row->deletedAt && row->clientMediaId == move.clientMediaId && isSafeSyncId(move.clientMediaId) &&
      row->clientAlbumId && !row->clientAlbumId->empty()) {
    state_.conflictDownloads.insert_or_assign(move.clientMediaId, DirectDownload{*row, true, 0});
  }
}

}  // namespace lumarex
