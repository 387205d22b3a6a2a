/*
 * Keeps the work a sync run leaves for later, downloads and deletions still owed, with one entry
 * per media id. Both functions check the ids first, then look up the held entry and either create
 * it or replace it through the state's put methods.
 */
#include "providers/sync/owed_work.hpp"

#include "providers/sync/sync_engine_state.hpp"

namespace lumarex {

bool oweDownload(SyncEngineState& state, const SyncMediaManifestItem& row, OwedKind kind) {
  if (row.deletedAt || !row.clientAlbumId || row.clientAlbumId->empty()) return false;
  if (!isSafeSyncId(row.clientMediaId) || !isSafeSyncId(*row.clientAlbumId)) return false;
  const auto held = state.owedDownloads().find(row.clientMediaId);
  if (held == state.owedDownloads().end()) {
    state.putOwedDownload(row.clientMediaId, OwedDownload{.item = row, .kind = kind});
    return true;
  }
  // Equal times do not count as newer, so the same row met twice returns false here.
  if (!(row.updatedAt > held->second.item.updatedAt)) return false;
  state.putOwedDownload(row.clientMediaId, held->second.withItem(row));
  return true;
}

void oweDeletion(SyncEngineState& state, const SyncMediaManifestItem& row, SyncTime now) {
  if (!isSafeSyncId(row.clientMediaId)) return;
  const auto held = state.owedDeletions().find(row.clientMediaId);
  if (held == state.owedDeletions().end()) {
    state.putOwedDeletion(row.clientMediaId, OwedDeletion{.item = row});
  } else {
    state.putOwedDeletion(row.clientMediaId, held->second.failedAt(now));
  }
}

}  // namespace lumarex
