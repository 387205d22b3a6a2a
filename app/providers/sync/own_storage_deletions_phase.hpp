#pragma once

#include "core/task.hpp"
#include "models/own_storage/storage_capabilities.hpp"
#include "providers/sync/sync_phase.hpp"

namespace lumarex {

// Deletes from the user's own storage the objects the service queued.
class OwnStorageDeletionsPhase final : public SyncPhase {
 public:
  OwnStorageDeletionsPhase(SyncEngineState& state, SyncCollaborators& with) : SyncPhase(state, with) {}

  // The pass when the last status shows device-held storage with pending
  // deletions; nothing otherwise.
  Task<void> removeDeletedFromOwnStorage(const RunContext& run);
  // The pass over the storage of `kind`, at the run's verified location.
  // Fails only with DeviceStorageUnavailableException and the errors of
  // the service client that are not its ApiException.
  Task<void> removeDeletedFromOwnStorage(const RunContext& run, StorageKind kind);
};

}  // namespace lumarex
