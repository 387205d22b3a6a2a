#pragma once

#include <vector>

#include "core/task.hpp"
#include "models/sync/sync_records.hpp"
#include "providers/sync/matching_file_adoption.hpp"
#include "providers/sync/sync_phase.hpp"

namespace lumarex {

class ReconcilePhase;
class SyncStatePersistence;

// Adoption of local files that match rows of the manifest, and the replay
// of the whole manifest after local albums took account ids in the middle
// of a pull, so that the rows of pages already read meet those albums.
//
// The replay goes: idle, wanted (`adoptionReplay`; survives restarts),
// running (`adoptionReplayStarted` too; a whole window is read) and idle
// again when that window completes. A request while running clears
// `adoptionReplayStarted`, so the next run begins it again.
class AdoptionPhase final : public SyncPhase {
 public:
  AdoptionPhase(SyncEngineState& state, SyncCollaborators& with, SyncStatePersistence& persistence,
                ReconcilePhase& reconcile)
      : SyncPhase(state, with), persistence_(persistence), reconcile_(reconcile), files_(state, with, persistence) {}

  // See MatchingFileAdoption.
  Task<void> adoptMatchingLocalFiles(const RunContext& run, std::vector<SyncMediaManifestItem>& rows) {
    return files_.adoptMatchingLocalFiles(run, rows);
  }

  // Restarts the manifest from its beginning so that local files are
  // adopted again. Before the first pull completed that pull is itself a
  // whole window; afterwards a reconcile walks the manifest again.
  Task<void> beginAdoptionReplay(const RunContext& run);

 private:
  SyncStatePersistence& persistence_;
  ReconcilePhase& reconcile_;
  MatchingFileAdoption files_;
};

// After album rows were applied: local albums that took account ids since
// the last request want a replay, unless they were adopted on the first
// page of a whole window (`firstPageOfWholeWindow`), whose media rows are
// all still to come. Persists when it asks.
Task<void> requestAdoptionReplayAfterAdoptions(SyncEngineState& state, SyncStatePersistence& persistence,
                                               bool firstPageOfWholeWindow);

// The replay's window completed: back to idle, the adoption pass done.
// Does not persist; the callers do.
void endAdoptionReplay(SyncEngineState& state);

}  // namespace lumarex
