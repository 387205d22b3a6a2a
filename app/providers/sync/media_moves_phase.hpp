#pragma once

#include <optional>

#include "core/task.hpp"
#include "models/sync/sync_records.hpp"
#include "providers/sync/media_record_steps.hpp"
#include "providers/sync/sync_phase.hpp"

namespace lumarex {

class SyncStatePersistence;

// Sends the moves between albums made on this device and settles each by the
// service's verdict.
class MediaMovesPhase final : public SyncPhase {
 public:
  MediaMovesPhase(SyncEngineState& state, SyncCollaborators& with, SyncStatePersistence& persistence)
      : SyncPhase(state, with), persistence_(persistence), records_(state, with, persistence) {}

  // The moves go in batches of `kMovesPerRequest`. A move without a verdict
  // stays pending; a refused one is undone on disk; any other verdict, and a
  // service without the move call, turn it into a delete and an upload.
  Task<void> pushPendingMoves(const RunContext& run);
  // Puts a refused move back on disk when its old name is free; otherwise
  // gives up the local copy's record and fetches the service's item again.
  Task<void> undoRefusedMove(const RunContext& run, PendingMediaMove move, std::optional<SyncMediaManifestItem> row);

  static constexpr std::size_t kMovesPerRequest = 100;

 private:
  // Points the record back at the place the move left.
  void pointBack(const PendingMediaMove& move);

  SyncStatePersistence& persistence_;
  MediaRecordSteps records_;
};

}  // namespace lumarex
