#include "providers/sync/downloads_phase.hpp"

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
