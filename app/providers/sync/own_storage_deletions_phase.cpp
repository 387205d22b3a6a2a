/*
 * Starts the pass that deletes queued objects from the user's own storage, handing it the run's
 * token, the storage location and the run's identity check; the overload without a kind first
 * consults the last status.
 */
#include "providers/sync/own_storage_deletions_phase.hpp"

#include "providers/sync/own_storage_deletion_pass.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "services/sync/sync_repository.hpp"

namespace lumarex {

Task<void> OwnStorageDeletionsPhase::removeDeletedFromOwnStorage(const RunContext& run) {
  if (!state_.status) co_return;
  const StorageCapabilities& storage = state_.status->storage;
  if (!storage.credentialsOnDevice() || storage.pendingDeletions <= 0) co_return;
  co_await removeDeletedFromOwnStorage(run, *storage.kind);
}

Task<void> OwnStorageDeletionsPhase::removeDeletedFromOwnStorage(const RunContext& run, StorageKind kind) {
  // The qualified name is needed, since the members of the same name hide the free function inside
  // the class.
  co_await lumarex::removeDeletedFromOwnStorage(with_.syncRepository, run.sessionToken().value_or(""), kind,
                                                state_.deviceStorageLocationId, [&run] { return run.current(); });
}

}  // namespace lumarex
