#pragma once

#include <memory>
#include <optional>

#include "fakes/temp_library.hpp"
#include "providers/sync/sync_provider.hpp"
#include "services/device_storage/device_storage_access.hpp"
#include "services/network/network_status_monitor.hpp"
#include "services/sync/io_local_sync_media_scanner.hpp"
#include "services/sync/local_sync_file_access.hpp"
#include "services/sync/sync_repository.hpp"
#include "startup/sync_services.hpp"

namespace lumarex::testing {

// The real sync engine over a test's library, session and settings, never
// loaded: it starts no run and sends nothing, and answers what screens ask
// (the local-only count from the files on disk, an idle status).
struct IdleSyncEngine {
  class NoNetwork final : public NetworkStatusMonitor {
   public:
    Task<NetworkTransport> currentTransport() override { co_return NetworkTransport::unknown; }
    sigc::signal<void(NetworkTransport)>& onTransportChanged() override { return changed_; }

   private:
    sigc::signal<void(NetworkTransport)> changed_;
  };

  IdleSyncEngine(TempLibrary& library, AuthProvider& auth, SettingsProvider& settings, ApiClient& api)
      : repository(api, deviceStorage, library.clock),
        engine(std::make_unique<SyncProvider>(
            *library.albums, *library.albumsState, auth, nullptr, settings, repository,
            SyncPlatform{library.boxes, fileAccess, scanner, network, library.clock, library.timers})),
        services{.engine = *engine, .repository = repository} {}

  UnsupportedDeviceStorageAccess deviceStorage;
  SyncRepository repository;
  IoLocalSyncFileAccess fileAccess;
  IoLocalSyncMediaScanner scanner;
  NoNetwork network;
  std::unique_ptr<SyncProvider> engine;
  SyncServices services;
};

}  // namespace lumarex::testing
