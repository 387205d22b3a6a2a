/*
 * Starts the shared album scan with a phase's own scanner and state, passing the run's stop token
 * so that a stop request can reach the scan.
 */
#include "providers/sync/sync_phase.hpp"

#include "providers/sync/album_ownership.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"

namespace lumarex {

Task<LocalSyncScanResult> SyncPhase::scanAlbums(const RunContext& run, std::vector<Album> albums,
                                                std::optional<std::vector<Album>> library) const {
  return scanAlbumsForSync(with_.scanner, state_, std::move(albums), std::move(library), run.stopToken());
}

}  // namespace lumarex
