#pragma once

#include "core/task.hpp"
#include "providers/sync/sync_phase.hpp"

namespace lumarex {

// Sends the moves between albums made on this device. Does nothing yet: every
// step returns at once, so whole runs run.
class MediaMovesPhase final : public SyncPhase {
 public:
  MediaMovesPhase(SyncEngineState& state, SyncCollaborators& with) : SyncPhase(state, with) {}

  Task<void> pushPendingMoves(const RunContext& run);
};

}  // namespace lumarex
