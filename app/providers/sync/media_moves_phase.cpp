#include "providers/sync/media_moves_phase.hpp"

namespace lumarex {

Task<void> MediaMovesPhase::pushPendingMoves(const RunContext&) {
  co_return;
}

}  // namespace lumarex
