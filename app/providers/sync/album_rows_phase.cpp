#include "providers/sync/album_rows_phase.hpp"

namespace lumarex {

Task<void> AlbumRowsPhase::retryFailedAlbumRows(const RunContext&, LibraryChanges&) {
  co_return;
}

}  // namespace lumarex
