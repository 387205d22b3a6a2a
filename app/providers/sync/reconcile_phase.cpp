#include "providers/sync/reconcile_phase.hpp"

#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"

namespace lumarex {

Task<void> ReconcilePhase::considerReconcile(const RunContext&, const SyncStatus&) {
  co_return;
}

Task<void> ReconcilePhase::finishReconcile(const RunContext&, LibraryChanges&) {
  co_return;
}

}  // namespace lumarex
