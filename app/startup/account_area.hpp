#pragma once

#include <memory>
#include <optional>

#include "core/clock.hpp"
#include "core/timers.hpp"
#include "providers/account_deletion_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/device_app_lock_provider.hpp"
#include "providers/two_factor_provider.hpp"
#include "services/account/account_repository.hpp"
#include "services/account/auth_repository.hpp"
#include "services/api/api_client.hpp"
#include "services/api/owned_api_client.hpp"
#include "services/http/http_client.hpp"
#include "services/http/service_endpoint.hpp"
#include "services/secrets/secret_store.hpp"
#include "services/session/session_token_store.hpp"
#include "startup/account_services.hpp"
#include "startup/screen_neighbours.hpp"

namespace lumarex {

struct CompositionRoot;
class StartupUi;

// The account area's objects, owned by the composition root.
struct AccountArea {
  std::optional<ServiceEndpoint> endpoint;
  // One HTTP client and one ApiClient over it for every repository.
  std::unique_ptr<HttpClient> http;
  std::unique_ptr<ApiClient> api;
  ApiClientFactory makeOwnApiClient;
  // The group the screens see, published once the app lock is built.
  std::optional<AccountServices> services;

  // The signed-in session: its repository, the token store and the holder.
  GLibTimers timers;
  // The desktop keyring, one for the session token and the app lock so that
  // their calls take turns; none in a test run.
  std::shared_ptr<SecretStore> keyring;
  std::unique_ptr<AuthRepository> authRepository;
  std::unique_ptr<SessionTokenStore> tokenStore;
  std::unique_ptr<AuthProvider> auth;
  // 2-step verification: its repository on the shared client, its state.
  std::unique_ptr<TwoFactorRepository> twoFactorRepository;
  std::unique_ptr<TwoFactorProvider> twoFactor;
  // Deleting the account: its repository on the shared client, its state.
  std::unique_ptr<AccountRepository> accountRepository;
  std::unique_ptr<AccountDeletionProvider> accountDeletion;
  // The screens' neighbours with the session's facts and the app lock in
  // place of the signed-out and lock-free stand-ins.
  std::optional<ScreenNeighbours> neighbours;

  // The app lock, built once the settings and the cached session are loaded.
  SystemClock clock;
  std::unique_ptr<DeviceAppLockProvider> appLock;
};

// Builds the HTTP client and the shared ApiClient over the build's endpoint
// (with the test override in builds with test hooks), with the root's time
// limit for a call.
void buildAccountClients(CompositionRoot& root);

// Builds the session repository and holder, and binds the local-data
// cleanup to the areas built so far (after the media area); what is not
// built yet is bound to a named stand-in. The 2-step state follows the
// session, so it is built right after it.
void buildAccountSession(CompositionRoot& root);

// Builds the app lock over the keyring and the preferences, loads it, and
// installs its hook for HTTP 401 answers on the session; then publishes the
// account group, whose members are all built by now.
Task<void> buildAppLock(CompositionRoot& root, StartupUi& ui);
// The screens' neighbours with the session's facts and the built app lock in
// place of the stand-ins: their idle notes and system dialogs reach the lock.
void showAppLockToScreens(CompositionRoot& root);

}  // namespace lumarex
