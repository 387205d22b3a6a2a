#include "providers/sync/manifest_pull_phase.hpp"

#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"

namespace lumarex {

Task<void> ManifestPullPhase::pullRemoteManifest(const RunContext&, RunBudget&, LibraryChanges&, const SyncTuning&) {
  co_return;
}

Task<void> ManifestPullPhase::maybeAdvanceManifestCursor(const RunContext&) {
  co_return;
}

}  // namespace lumarex
