#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "fakes/fake_settings.hpp"
#include "fakes/temp_library.hpp"
#include "peer/providers/signed_in_service_test.hpp"
#include "providers/sync/sync_provider.hpp"
#include "service/sync_state.hpp"
#include "services/device_storage/device_storage_access.hpp"
#include "services/network/network_status_monitor.hpp"
#include "services/sync/local_sync_file_access.hpp"
#include "services/sync/sync_repository.hpp"
#include "services/sync/sync_staging_files.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "support/wait.hpp"

namespace lumarex::testing {

// The network as a test sets it; each change is reported to the listeners.
class SettableNetwork final : public NetworkStatusMonitor {
 public:
  Task<NetworkTransport> currentTransport() override { co_return transport; }
  sigc::signal<void(NetworkTransport)>& onTransportChanged() override { return changed_; }
  void change(NetworkTransport next) {
    transport = next;
    changed_.emit(next);
  }

  NetworkTransport transport = NetworkTransport::wifi;

 private:
  sigc::signal<void(NetworkTransport)> changed_;
};

// Finds nothing: the scan comes with its own work.
class NothingScanner final : public LocalSyncMediaScanner {
 public:
  Task<LocalSyncScanResult> scanAlbums(std::vector<Album>, std::stop_token) override {
    co_return LocalSyncScanResult{};
  }
};

// The engine over the loopback service, a real library in a temporary
// folder, the settings over preferences in memory and the manual clock,
// which also drives the engine's timers.
class SyncProviderTest : public SignedInServiceTest {
 protected:
  void SetUp() override {
    SignedInServiceTest::SetUp();
    library = std::make_unique<TempLibrary>();
    settings = std::make_unique<FakeSettings>();
    syncRepository = std::make_unique<SyncRepository>(api(), deviceStorage, time);
  }
  void TearDown() override {
    engine.reset();
    syncRepository.reset();
    settings.reset();
    library.reset();
    SignedInServiceTest::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all(stagingRoot, ignored);
  }

  // An account with sync switched on, made on the service at the first call.
  void signInSyncing(const char* email = kEmail) {
    service().state().with([&](test_service::ServiceData& data) {
      if (data.accountByEmail(email) == nullptr) {
        test_service::SeededAccount seeded;
        seeded.email = email;
        seeded.syncEnabled = true;
        data.createAccount(seeded);
      }
    });
    if (std::string(email) == kEmail) {
      signIn();
    } else {
      const auto result = drive(auth->login("linux", email, kPassword));
      ASSERT_TRUE(result.session);
      service().log().clear();
    }
  }
  std::int64_t accountId(const char* email = kEmail) {
    return service().state().with([&](test_service::ServiceData& data) { return data.accountByEmail(email)->id; });
  }
  test_service::SyncLibrary& serviceLibrary(test_service::ServiceData& data, const char* email = kEmail) {
    return data.area<test_service::SyncState>().library(data.accountByEmail(email)->id);
  }

  void build() {
    engine = std::make_unique<SyncProvider>(*library->albums, *library->albumsState, *auth, nullptr, **settings,
                                            *syncRepository,
                                            SyncPlatform{library->boxes, fileAccess, scanner, network, time, time});
  }
  // Builds, loads and waits for the "startup" run when the account can sync.
  void buildAndLoad() {
    build();
    drive(engine->load());
    if (engine->canCheckRemoteStatus()) waitForRuns(1);
  }

  std::size_t statusCalls() { return count("GET /sync/status"); }
  // Waits until `n` status calls were made and no run is going.
  void waitForRuns(std::size_t n) {
    ASSERT_TRUE(waitFor([&] { return statusCalls() >= n && !engine->syncInProgress(); })) << statusCalls();
    EXPECT_EQ(statusCalls(), n);
  }
  // Lets timers due within `by` fire, then lets started runs finish.
  void advance(std::chrono::milliseconds by) {
    time.advance(by);
    ASSERT_TRUE(waitFor([&] { return !engine->syncInProgress(); }));
  }
  int parkStatus() {
    return service().faults().add(
        test_service::InjectedFault::of(test_service::FaultKind::park, "GET", "/sync/status"));
  }
  void waitParked() { ASSERT_TRUE(service().faults().waitForParked(1, std::chrono::seconds(10))); }
  void setLevel(int level) { drive(settings->settings->setSyncAggressiveness(level)); }

  std::unique_ptr<TempLibrary> library;
  std::unique_ptr<FakeSettings> settings;
  UnsupportedDeviceStorageAccess deviceStorage;
  std::unique_ptr<SyncRepository> syncRepository;
  SettableNetwork network;
  // Downloads are staged in a private folder, as in the app's cache folder.
  std::filesystem::path stagingRoot = [] {
    char pattern[] = "/tmp/lumarex-sync-staging-XXXXXX";
    return std::filesystem::path(::mkdtemp(pattern));
  }();
  IoLocalSyncFileAccess fileAccess{std::make_shared<SyncStagingFiles>(stagingRoot, stagingRoot / "tmp", time)};
  NothingScanner scanner;
  std::unique_ptr<SyncProvider> engine;
};

}  // namespace lumarex::testing
