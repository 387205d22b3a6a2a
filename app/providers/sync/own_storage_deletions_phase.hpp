#pragma once

#include "core/task.hpp"
#include "providers/sync/sync_phase.hpp"

namespace lumarex {

// Deletes from the user's own storage the objects the service queued. Does
// nothing yet: every step returns at once, so whole runs run.
class OwnStorageDeletionsPhase final : public SyncPhase {
 public:
  OwnStorageDeletionsPhase(SyncEngineState& state, SyncCollaborators& with) : SyncPhase(state, with) {}

  Task<void> removeDeletedFromOwnStorage(const RunContext& run);
};

}  // namespace lumarex
