#pragma once

#include "core/task.hpp"
#include "models/sync/sync_records.hpp"
#include "providers/sync/sync_phase.hpp"

namespace lumarex {

// What applying a media tombstone came to: the file is gone and its record
// too; removing it failed (the deletion is owed); nothing local to remove
// or the file stays; the run stopped.
enum class TombstoneResult { applied, failed, nothingToDo, stopped };

// Deletions reported by the service: tombstones, owed deletions and the
// deferred tombstones of a window. Does nothing yet: every step returns at
// once, so whole runs run.
class TombstonesPhase final : public SyncPhase {
 public:
  TombstonesPhase(SyncEngineState& state, SyncCollaborators& with) : SyncPhase(state, with) {}

  // Retries the owed deletions; called by every pull before the manifest.
  Task<void> retryOwedDeletions(const RunContext& run, LibraryChanges& changes);

  // A tombstone of an item with a record; during a reconcile, one whose
  // file may have been edited here since.
  Task<TombstoneResult> applyRemoteMediaDeletion(const RunContext& run, const SyncMediaManifestItem& row);
  Task<TombstoneResult> applyReconcileTombstone(const RunContext& run, const SyncMediaManifestItem& row);

  // Settles the tombstones held to the last page of a window.
  Task<void> claimDeferredTombstones(const RunContext& run, LibraryChanges& changes);
};

}  // namespace lumarex
