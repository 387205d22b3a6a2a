#pragma once

#include "models/sync/sync_records.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_state_store.hpp"

namespace lumarex {

// Fills the engine's state from its store: the one place that sets the
// record maps without marking them, since the store already holds them.
class SyncStateRestorer {
 public:
  // Throws SyncRecordReadError when a stored value breaks a rule that turns
  // persistence off (a media record, suppressed record or pending move
  // without a required text; a whole-state key of the wrong type).
  static void restore(SyncEngineState& state, const SyncStateStore& store, SyncTime now);
  // The records of the "m:" keys and of the older "mediaRecords" map; ids
  // taken from the map are added to `legacyIds` when given.
  static SyncMap<SyncMediaRecord> readMediaRecords(const SyncStateStore& store, SyncTime now, SyncIds* legacyIds);
};

}  // namespace lumarex
