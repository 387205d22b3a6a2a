#include "providers/sync/tombstones_phase.hpp"

#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"

namespace lumarex {

Task<void> TombstonesPhase::retryOwedDeletions(const RunContext&, LibraryChanges&) {
  co_return;
}

Task<TombstoneResult> TombstonesPhase::applyRemoteMediaDeletion(const RunContext&, const SyncMediaManifestItem&) {
  co_return TombstoneResult::nothingToDo;
}

Task<TombstoneResult> TombstonesPhase::applyReconcileTombstone(const RunContext&, const SyncMediaManifestItem&) {
  co_return TombstoneResult::nothingToDo;
}

Task<void> TombstonesPhase::claimDeferredTombstones(const RunContext&, LibraryChanges&) {
  co_return;
}

}  // namespace lumarex
