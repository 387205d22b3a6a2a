#include "startup/account_area.hpp"

#include "core/log.hpp"
#include "services/app_lock/secure_app_lock_store.hpp"
#include "services/secrets/absent_secret_store.hpp"
#include "services/secrets/libsecret_secret_store.hpp"
#include "services/session/platform_session_token_store.hpp"
#include "startup/composition_root.hpp"
#include "startup/media_area.hpp"
#include "startup/startup_ui.hpp"

namespace lumarex {

void buildAccountClients(CompositionRoot& root) {
  AccountArea& area = root.account;
  area.endpoint.emplace(ServiceEndpoint::fromBuild());
  area.http = std::make_unique<HttpClient>(*area.endpoint);
  area.api = std::make_unique<ApiClient>(*area.http);
  area.makeOwnApiClient = [endpoint = *area.endpoint] { return std::make_unique<OwnedApiClient>(endpoint); };
  area.services.emplace(AccountServices{.api = *area.api, .makeOwnApiClient = area.makeOwnApiClient});
}

Task<void> SessionStandIn::signOutOverAppLock() {
  log::message("The app lock's PIN was forgotten while no session is signed in");
  co_return;
}

Task<void> buildAppLock(CompositionRoot& root, StartupUi& ui) {
  AccountArea& area = root.account;
  area.timers = std::make_unique<GLibTimers>();
  SecureAppLockStore::Services stored;
  // A test run keeps the record in the preferences' copy, away from the
  // keyring of the session the tests run in.
  if (isSessionTestRun()) {
    stored.secrets = std::make_shared<AbsentSecretStore>();
  } else {
    stored.secrets = std::make_shared<LibsecretSecretStore>(LibsecretSecretStore::Options{.prompt = true});
  }
  stored.preferences = [&root] { return root.preferences.open(); };
  stored.isFreshInstall = [&root] { return root.installMarker.isFreshInstall(); };
  stored.timers = area.timers.get();

  DeviceAppLockProvider::Services services;
  services.store = std::make_shared<SecureAppLockStore>(std::move(stored));
  services.platform = std::make_shared<AppLockPlatform>(ui.sensitiveClipboard());
  services.session = &area.session;
  // The forget action: stop using the app without an account, then leave
  // only the sign-in screen behind the lock.
  services.onForget = [&root, &ui]() -> Task<void> {
    co_await root.desktop.settings->setUsesAppWithoutAccount(false);
    co_await ui.clearScreensBehindLock(*root.navigatorKey, [&root] { emptyImageCache(root.media); });
  };
  services.clock = &area.clock;
  services.timers = area.timers.get();
  services.activity = ui.appLockActivity();
  area.appLock = std::make_unique<DeviceAppLockProvider>(std::move(services));
  co_await area.appLock->load();
  area.session.onUnauthorized = [lock = area.appLock.get()] { return lock->handleUnauthorized(); };
  area.services->appLock = area.appLock.get();
  showAppLockToScreens(root);
}

void showAppLockToScreens(CompositionRoot& root) {
  root.neighbours.services.appLock = root.account.appLock.get();
}

}  // namespace lumarex
