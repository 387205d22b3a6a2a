#pragma once

#include <memory>
#include <optional>

#include "core/timers.hpp"
#include "providers/sync/engine_sync_status.hpp"
#include "providers/sync/sync_provider.hpp"
#include "services/network/network_status_monitor.hpp"
#include "services/sync/io_local_sync_media_scanner.hpp"
#include "services/sync/local_sync_file_access.hpp"
#include "services/sync/sync_media_transfer_client.hpp"
#include "services/sync/sync_repository.hpp"
#include "startup/sync_services.hpp"

namespace lumarex {

struct CompositionRoot;
class StartupUi;

// The sync area's objects, owned by the composition root.
struct SyncArea {
  // The signed-URL transfers, on a client of their own so that a large body
  // never waits behind an API call.
  std::unique_ptr<SyncMediaTransferClient> transfers;
  std::unique_ptr<SyncRepository> repository;
  // What the engine reads of this platform.
  std::unique_ptr<LocalSyncFileAccess> fileAccess;
  IoLocalSyncMediaScanner scanner;
  std::unique_ptr<NetworkStatusMonitor> network;
  GLibTimers timers;
  std::unique_ptr<SyncProvider> engine;
  // The engine as the screens read it.
  std::unique_ptr<EngineSyncStatus> status;
  std::optional<SyncServices> services;
};

// Builds the sync repository (over the shared API client, the access to
// own storage held on this device and the platform's transfer client) and the sync engine (over the
// album store and state, the session, the device's location access, the
// settings and the repository), and ties the albums state to the engine:
// every local change, restored file, deleted album, moved folder and moved
// file reaches it; files deleted on the service go to the trash; refused
// moves out of shared albums are told through `ui`. Needs the library, the
// account session, the own-storage access and the device-media service.
void buildSyncArea(CompositionRoot& root, StartupUi& ui);

// The albums state tells the engine of every change to the local library:
// a change with its reason, a restored file, a deleted album and files moved
// between albums are noted in the background; a moved album folder is
// waited for, so the rename's reload finds the engine's paths moved. Files
// the service deleted go to the albums state's trash.
void tieLibraryToSync(AlbumsProvider& albums, SyncProvider& engine);

// The camera import's questions about the account's library, answered by
// the engine; after both are built.
void answerCameraImportFromSync(CompositionRoot& root);

}  // namespace lumarex
