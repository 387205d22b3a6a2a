#include "providers/sync/media_moves_phase.hpp"

#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"

namespace lumarex {

Task<void> MediaMovesPhase::pushPendingMoves(const RunContext&) {
  co_return;
}

}  // namespace lumarex
