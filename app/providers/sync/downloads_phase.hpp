#pragma once

#include "core/task.hpp"
#include "providers/sync/sync_phase.hpp"

namespace lumarex {

// The download drains: the current page, owed and conflict downloads. Does
// nothing yet: every step returns at once, so whole runs run.
class DownloadsPhase final : public SyncPhase {
 public:
  DownloadsPhase(SyncEngineState& state, SyncCollaborators& with) : SyncPhase(state, with) {}

  Task<void> drainConflictDownloads(const RunContext& run, RunBudget& budget, LibraryChanges& changes,
                                    const SyncTuning& tuning);

  Task<void> drainOwedDownloads(const RunContext& run, RunBudget& budget, LibraryChanges& changes,
                                const SyncTuning& tuning);

  // True when the page is done.
  Task<bool> drainCurrentPage(const RunContext& run, RunBudget& budget, LibraryChanges& changes,
                              const SyncTuning& tuning);
};

}  // namespace lumarex
