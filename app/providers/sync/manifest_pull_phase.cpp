#include "providers/sync/manifest_pull_phase.hpp"

namespace lumarex {

Task<void> ManifestPullPhase::pullRemoteManifest(const RunContext&, RunBudget&, LibraryChanges&, const SyncTuning&) {
  co_return;
}

Task<void> ManifestPullPhase::maybeAdvanceManifestCursor(const RunContext&) {
  co_return;
}

}  // namespace lumarex
