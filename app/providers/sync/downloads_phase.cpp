#include "providers/sync/downloads_phase.hpp"

#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"

namespace lumarex {

Task<void> DownloadsPhase::drainConflictDownloads(const RunContext&, RunBudget&, LibraryChanges&, const SyncTuning&) {
  co_return;
}

Task<void> DownloadsPhase::drainOwedDownloads(const RunContext&, RunBudget&, LibraryChanges&, const SyncTuning&) {
  co_return;
}

Task<bool> DownloadsPhase::drainCurrentPage(const RunContext&, RunBudget&, LibraryChanges&, const SyncTuning&) {
  co_return true;
}

}  // namespace lumarex
