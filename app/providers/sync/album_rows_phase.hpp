#pragma once

#include "core/task.hpp"
#include "providers/sync/sync_phase.hpp"

namespace lumarex {

// Applies the manifest's album rows to the local library. Does nothing yet:
// every step returns at once, so whole runs run.
class AlbumRowsPhase final : public SyncPhase {
 public:
  AlbumRowsPhase(SyncEngineState& state, SyncCollaborators& with) : SyncPhase(state, with) {}

  // Applies again the album rows that failed before; first step of every
  // pull.
  Task<void> retryFailedAlbumRows(const RunContext& run, LibraryChanges& changes);
};

}  // namespace lumarex
