#pragma once

#include "core/task.hpp"
#include "providers/sync/sync_phase.hpp"

namespace lumarex {

// Deletions reported by the service: tombstones, owed deletions and the
// deferred tombstones of a window. Does nothing yet: every step returns at
// once, so whole runs run.
class TombstonesPhase final : public SyncPhase {
 public:
  TombstonesPhase(SyncEngineState& state, SyncCollaborators& with) : SyncPhase(state, with) {}

  // Retries the owed deletions; called by every pull before the manifest.
  Task<void> retryOwedDeletions(const RunContext& run, LibraryChanges& changes);

  // Settles the tombstones held to the last page of a window.
  Task<void> claimDeferredTombstones(const RunContext& run, LibraryChanges& changes);
};

}  // namespace lumarex
