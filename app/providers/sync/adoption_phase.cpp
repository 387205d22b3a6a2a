/*
 * Switches the manifest replay on and off through flags in the shared engine state. A request
 * after album adoptions marks it wanted, beginAdoptionReplay rewinds the manifest position and
 * marks it running, and endAdoptionReplay returns it to idle.
 */
#include "providers/sync/adoption_phase.hpp"

#include "providers/sync/reconcile_phase.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_state_persistence.hpp"

namespace lumarex {

Task<void> AdoptionPhase::beginAdoptionReplay(const RunContext&) {
  state_.adoptionReplay = true;
  state_.adoptionReplayStarted = true;
  state_.albumAdoptionPassDone = false;
  // Queued rows and all cursors belong to the old position; any left over would make the walk
  // resume midway instead of at the first page.
  state_.pullQueue.clear();
  state_.pendingManifestCursor.reset();
  state_.pendingManifestAfterUpdatedAt.reset();
  state_.pendingManifestAfterId.reset();
  state_.nextManifestAfterUpdatedAt.reset();
  state_.nextManifestAfterId.reset();
  if (!state_.lastManifestAt) {
    co_await persistence_.persistState();
  } else {
    co_await reconcile_.startReconcile("adoption", 0, std::nullopt, std::nullopt);
  }
}

Task<void> requestAdoptionReplayAfterAdoptions(SyncEngineState& state, SyncStatePersistence& persistence,
                                               bool firstPageOfWholeWindow) {
  if (state.adoptedAlbumCount == 0) co_return;
  // Reset before the first-page exit, so those albums are not counted again later. Two albums
  // adopted on the first page ask for nothing; one more adopted on page three leaves a count of 1
  // and asks for a replay.
  state.adoptedAlbumCount = 0;
  if (firstPageOfWholeWindow) co_return;
  state.adoptionReplay = true;
  state.adoptionReplayStarted = false;
  co_await persistence.persistState();
}

void endAdoptionReplay(SyncEngineState& state) {
  state.adoptionReplay = false;
  state.adoptionReplayStarted = false;
  state.albumAdoptionPassDone = true;
}

}  // namespace lumarex
