#pragma once

// What the sync benchmarks share: the loopback test service in this process
// with one account signed in over a real HTTPS client, a network that always
// allows transfers, and a clock of the UI thread's busy slices.
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/async.hpp"
#include "core/testing/manual_time.hpp"
#include "fakes/memory_preferences_store.hpp"
#include "providers/auth_provider.hpp"
#include "service/test_service.hpp"
#include "services/account/auth_repository.hpp"
#include "services/api/api_client.hpp"
#include "services/http/http_client.hpp"
#include "services/network/network_status_monitor.hpp"
#include "services/session/preferences_session_token_store.hpp"
#include "services/sync/local_sync_media_scanner.hpp"

namespace lumarex::bench {

class FixedNetwork final : public NetworkStatusMonitor {
 public:
  Task<NetworkTransport> currentTransport() override { co_return NetworkTransport::wifi; }
  sigc::signal<void(NetworkTransport)>& onTransportChanged() override { return changed_; }

 private:
  sigc::signal<void(NetworkTransport)> changed_;
};

// A scanner that finds nothing, for benchmarks whose albums hold no files.
class NothingScanner final : public LocalSyncMediaScanner {
 public:
  Task<LocalSyncScanResult> scanAlbums(std::vector<Album>, std::stop_token) override {
    co_return LocalSyncScanResult{};
  }
};

// The UI thread's time spent dispatching, slice by slice.
struct BusyClock {
  using Steady = std::chrono::steady_clock;
  Steady::duration busy{};
  Steady::duration longest{};

  template <typename F>
  void slice(F&& work) {
    const auto start = Steady::now();
    work();
    const auto took = Steady::now() - start;
    busy += took;
    longest = std::max(longest, took);
  }
  // Dispatches the main loop until `done` answers true.
  template <typename Done>
  void runUntil(Done done) {
    GMainContext* context = g_main_context_default();
    while (!done()) {
      bool dispatched = false;
      slice([&] { dispatched = g_main_context_iteration(context, FALSE); });
      if (!dispatched) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  // Starts `task` in a slice of its own and dispatches until it ends.
  template <typename T>
  void runToEnd(Task<T>& task) {
    slice([&] { task.start(); });
    runUntil([&] { return task.done(); });
  }
};

// The service started in `folder` with one syncing account, signed in.
struct SignedInService {
  SignedInService(const std::filesystem::path& folder, const std::string& email, const std::string& password,
                  ManualTime& time)
      : service(test_service::TestServiceOptions{folder}),
        origin(startAndCreate(service, email)),
        endpoint(origin, TrustedTestOrigin{*originOf(origin), service.caFile()}),
        http(endpoint),
        api(http),
        preferences(std::make_shared<testing::MemoryPreferencesStore>()),
        source([prefs = preferences]() -> Task<std::shared_ptr<PreferencesStore>> { co_return prefs; }),
        tokens(source),
        authRepository(api),
        auth(AuthProviderServices{authRepository, api, tokens, source, time}) {
    runUntilComplete(auth.login("linux", email, password));
  }
  ~SignedInService() { service.stop(); }

  std::int64_t accountId(const std::string& email) {
    return service.state().with([&](test_service::ServiceData& data) { return data.accountByEmail(email)->id; });
  }

  test_service::TestService service;
  std::string origin;
  ServiceEndpoint endpoint;
  HttpClient http;
  ApiClient api;
  std::shared_ptr<testing::MemoryPreferencesStore> preferences;
  PreferencesSource source;
  PreferencesSessionTokenStore tokens;
  AuthRepository authRepository;
  AuthProvider auth;

 private:
  static std::string startAndCreate(test_service::TestService& service, const std::string& email) {
    service.start();
    service.state().createAccount(test_service::SeededAccount{.email = email, .syncEnabled = true});
    return service.origin();
  }
};

}  // namespace lumarex::bench
