#pragma once

#include "core/task.hpp"
#include "models/sync/sync_status.hpp"
#include "providers/sync/sync_phase.hpp"

namespace lumarex {

// The library reconcile: the digest comparison and the end of a pass. Does
// nothing yet: every step returns at once, so whole runs run.
class ReconcilePhase final : public SyncPhase {
 public:
  ReconcilePhase(SyncEngineState& state, SyncCollaborators& with) : SyncPhase(state, with) {}

  // Compares the libraries and, when due, starts a reconcile.
  Task<void> considerReconcile(const RunContext& run, const SyncStatus& status);

  Task<void> finishReconcile(const RunContext& run, LibraryChanges& changes);
};

}  // namespace lumarex
