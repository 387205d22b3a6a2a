#include "providers/sync/own_storage_deletions_phase.hpp"

#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"

namespace lumarex {

Task<void> OwnStorageDeletionsPhase::removeDeletedFromOwnStorage(const RunContext&) {
  co_return;
}

}  // namespace lumarex
