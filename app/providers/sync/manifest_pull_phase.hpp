#pragma once

#include "core/task.hpp"
#include "providers/sync/sync_phase.hpp"

namespace lumarex {

// The pull of the service's manifest: retries, pages, the pull queue and the
// cursor of the window. Does nothing yet: every step returns at once, so whole
// runs run.
class ManifestPullPhase final : public SyncPhase {
 public:
  ManifestPullPhase(SyncEngineState& state, SyncCollaborators& with) : SyncPhase(state, with) {}

  // The pull of one run.
  Task<void> pullRemoteManifest(const RunContext& run, RunBudget& budget, LibraryChanges& changes,
                                const SyncTuning& tuning);

  // Closes the window when it is complete.
  Task<void> maybeAdvanceManifestCursor(const RunContext& run);
};

}  // namespace lumarex
