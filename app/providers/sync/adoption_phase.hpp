#pragma once

#include "core/task.hpp"
#include "providers/sync/sync_phase.hpp"

namespace lumarex {

class ReconcilePhase;
class SyncStatePersistence;

// Adoption of local files that match rows of the manifest. Only the start
// of a replay is built: the matching itself returns at once, so whole runs
// run.
class AdoptionPhase final : public SyncPhase {
 public:
  AdoptionPhase(SyncEngineState& state, SyncCollaborators& with, SyncStatePersistence& persistence,
                ReconcilePhase& reconcile)
      : SyncPhase(state, with), persistence_(persistence), reconcile_(reconcile) {}

  // Restarts the manifest from its beginning so that local files are
  // adopted again. Before the first pull completed that pull is itself a
  // whole window; afterwards a reconcile walks the manifest again.
  Task<void> beginAdoptionReplay(const RunContext& run);

 private:
  SyncStatePersistence& persistence_;
  ReconcilePhase& reconcile_;
};

}  // namespace lumarex
