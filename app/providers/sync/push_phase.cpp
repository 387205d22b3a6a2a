#include "providers/sync/push_phase.hpp"

#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"

namespace lumarex {

Task<void> PushPhase::pushMedia(const RunContext&, std::vector<Album>, RunBudget&, const SyncTuning&) {
  co_return;
}

Task<void> PushPhase::drainPendingUploads(const RunContext&, RunBudget&, const SyncTuning&) {
  co_return;
}

Task<void> PushPhase::pushAlbums(const RunContext&) {
  co_return;
}

}  // namespace lumarex
