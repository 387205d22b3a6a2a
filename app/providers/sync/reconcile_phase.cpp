#include "providers/sync/reconcile_phase.hpp"

namespace lumarex {

Task<void> ReconcilePhase::considerReconcile(const RunContext&, const SyncStatus&) {
  co_return;
}

Task<void> ReconcilePhase::finishReconcile(const RunContext&, LibraryChanges&) {
  co_return;
}

}  // namespace lumarex
