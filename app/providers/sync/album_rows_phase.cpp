#include "providers/sync/album_rows_phase.hpp"

#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"

namespace lumarex {

Task<void> AlbumRowsPhase::retryFailedAlbumRows(const RunContext&, LibraryChanges&) {
  co_return;
}

}  // namespace lumarex
