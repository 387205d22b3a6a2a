/*
 * Runs the common album scan on a list holding a single album and returns that result unchanged,
 * with no fourth argument given.
 */
#include "providers/sync/album_rows_scan.hpp"

#include "providers/sync/album_ownership.hpp"

namespace lumarex {

Task<LocalSyncScanResult> scanOneAlbumForSync(LocalSyncMediaScanner& scanner, const SyncEngineState& state, Album album,
                                              std::stop_token stop) {
  co_return co_await scanAlbumsForSync(scanner, state, {std::move(album)}, std::nullopt, std::move(stop));
}

}  // namespace lumarex
