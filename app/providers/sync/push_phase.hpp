#pragma once

#include <vector>

#include "core/task.hpp"
#include "models/album.hpp"
#include "providers/sync/sync_phase.hpp"

namespace lumarex {

// The push of the local library: albums, the scan and uploads of media, and
// the uploads found waiting. Does nothing yet: every step returns at once, so
// whole runs run.
class PushPhase final : public SyncPhase {
 public:
  PushPhase(SyncEngineState& state, SyncCollaborators& with) : SyncPhase(state, with) {}

  Task<void> pushMedia(const RunContext& run, std::vector<Album> albums, RunBudget& budget, const SyncTuning& tuning);

  Task<void> drainPendingUploads(const RunContext& run, RunBudget& budget, const SyncTuning& tuning);

  // The album push of one run.
  Task<void> pushAlbums(const RunContext& run);
};

}  // namespace lumarex
