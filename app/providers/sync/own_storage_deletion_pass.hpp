#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/task.hpp"
#include "models/own_storage/storage_capabilities.hpp"

namespace lumarex {

class SyncRepository;

// One run's pass over the service's queue of objects to delete from the
// user's own storage: at most 5 batches, each deleted in queue order through
// the transport of `kind` and the done ids reported, also when the walk
// ended early. `current` is the run's identity check, asked after each wait.
// A location mismatch (fetch or report) and any unavailability of the
// storage end the pass with DeviceStorageUnavailableException, after the
// ids done are reported; other service failures end it quietly; a failed
// object stays queued (a key that is not a minted one is never reported).
Task<void> removeDeletedFromOwnStorage(SyncRepository& repository, std::string token, StorageKind kind,
                                       std::optional<std::string> locationId, std::function<bool()> current);

}  // namespace lumarex
