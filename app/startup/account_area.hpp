#pragma once

#include <memory>
#include <optional>

#include "core/clock.hpp"
#include "core/timers.hpp"
#include "providers/device_app_lock_provider.hpp"
#include "services/api/api_client.hpp"
#include "services/api/owned_api_client.hpp"
#include "services/http/http_client.hpp"
#include "services/http/service_endpoint.hpp"
#include "startup/account_services.hpp"

namespace lumarex {

struct CompositionRoot;
class StartupUi;

// Stands in for the signed-in session where the app lock needs it, until
// the session exists: there is no session to end, and its hook for HTTP 401
// answers is kept here for it.
class SessionStandIn final : public AppLockSession {
 public:
  Task<void> signOutOverAppLock() override;
  std::function<Task<bool>()> onUnauthorized;
};

// The account area's objects, owned by the composition root.
struct AccountArea {
  std::optional<ServiceEndpoint> endpoint;
  // One HTTP client and one ApiClient over it for every repository.
  std::unique_ptr<HttpClient> http;
  std::unique_ptr<ApiClient> api;
  ApiClientFactory makeOwnApiClient;
  std::optional<AccountServices> services;

  // The app lock, built once the settings and the cached session are loaded.
  SystemClock clock;
  std::unique_ptr<GLibTimers> timers;
  SessionStandIn session;
  std::unique_ptr<DeviceAppLockProvider> appLock;
};

// Builds the HTTP client and the shared ApiClient over the build's endpoint
// (with the test override in builds with test hooks).
void buildAccountClients(CompositionRoot& root);

// Builds the app lock over the keyring and the preferences, loads it, and
// installs its hook for HTTP 401 answers on the session.
Task<void> buildAppLock(CompositionRoot& root, StartupUi& ui);
// The screens' idle notes and system dialogs reach the built app lock.
void showAppLockToScreens(CompositionRoot& root);

}  // namespace lumarex
