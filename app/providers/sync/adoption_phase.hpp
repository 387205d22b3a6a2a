#pragma once

#include "core/task.hpp"
#include "providers/sync/sync_phase.hpp"

namespace lumarex {

// Adoption of local files that match rows of the manifest. Does nothing yet:
// every step returns at once, so whole runs run.
class AdoptionPhase final : public SyncPhase {
 public:
  AdoptionPhase(SyncEngineState& state, SyncCollaborators& with) : SyncPhase(state, with) {}

  // Restarts the manifest from its beginning so that local files are
  // adopted again.
  Task<void> beginAdoptionReplay(const RunContext& run);
};

}  // namespace lumarex
