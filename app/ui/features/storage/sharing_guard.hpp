#pragma once

#include <optional>

#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "models/own_storage/storage_capabilities.hpp"
#include "providers/neighbours/sync_status_source.hpp"

namespace lumarex::ui {

// The storage capabilities sharing is decided on: those of the last sync
// status, or the defaults (sharing allowed) before any status arrived.
StorageCapabilities storageForSharing(const SyncStatusSource& sync);

// Runs before every album-sharing action. True when the account's storage
// allows sharing (only its sharing flag counts); otherwise shows why, waits
// until that dialog closes, however it closes, and answers false.
Task<bool> ensureStorageAllowsSharing(NavigatorKey key, const SyncStatusSource& sync);

// The dialog that says sharing is not available from the storage of `kind`
// (WebDAV when none is known).
Task<void> showSharingNotAvailableDialog(NavigatorKey key, std::optional<StorageKind> kind);

}  // namespace lumarex::ui
