#include "startup/account_area.hpp"

#include "services/app_lock/secure_app_lock_store.hpp"
#include "services/secrets/absent_secret_store.hpp"
#include "services/secrets/libsecret_secret_store.hpp"
#include "services/session/platform_session_token_store.hpp"
#include "startup/composition_root.hpp"
#include "startup/library_area.hpp"
#include "startup/media_area.hpp"
#include "startup/own_storage_area.hpp"
#include "startup/startup_ui.hpp"

namespace lumarex {

namespace {

// Stand-ins for the cleanup steps of the camera import, which is not built
// yet. Each does nothing until its area binds the real operation here.
Task<void> suspendCameraImportNotBuilt() {
  co_return;
}
Task<void> resetCameraImportNotBuilt() {
  co_return;
}

// Push delivery does not exist on this platform, so there is nothing to
// stop for a session whose sign-out did not reach the service.
Task<void> stopPushDeliveries(std::string) {
  co_return;
}

// The keyring entries are this data folder's: a second data folder of the
// same user (another HOME) keeps to its own, and only an installation that
// found its data takes over the entries of builds before entries had owners.
Task<SecretOwner> keyringOwner(InstallMarker& marker) {
  const InstallIdentity installation = co_await marker.identity();
  co_return SecretOwner{.installId = installation.id, .adoptsUnmarked = !installation.fresh};
}

AuthSessionLocalDataDelegate localDataDelegate(CompositionRoot& root) {
  MediaArea& media = root.media;
  AlbumsProvider& albumsState = *root.library.albumsState;
  AuthSessionLocalDataDelegate::Actions actions;
  actions.purgeAlbums = [&albumsState](bool notify, LibraryFilePurge files) {
    return albumsState.purgeLocalData(files, notify);
  };
  // The sync area is built after the session; the purge runs only once
  // start-up is over, so it finds the engine then.
  actions.purgeSyncState = [&root](bool notify) { return root.sync.engine->purgeLocalState(notify); };
  actions.clearLocalThumbnails = [&media] { return clearLocalImageThumbnailCache(media); };
  actions.clearProfilePhotos = [&media] { return clearProfilePhotos(media); };
  // The access is built after the session; the step looks it up when it runs.
  actions.clearOwnStorageCredentials = [&root] { return clearOwnStorageCredentials(root); };
  actions.clearRemoteMedia = [&media] { return clearRemoteMedia(media); };
  actions.clearMediaPreviews = [&media] { return clearMediaPreviews(media); };
  actions.suspendCameraImport = suspendCameraImportNotBuilt;
  actions.resetCameraImport = resetCameraImportNotBuilt;
  actions.clearDerivedLibraryData = [&root] { return clearDerivedLibraryData(root); };
  return AuthSessionLocalDataDelegate(std::move(actions));
}

}  // namespace

void buildAccountClients(CompositionRoot& root) {
  AccountArea& area = root.account;
  area.endpoint.emplace(ServiceEndpoint::fromBuild());
  area.http = std::make_unique<HttpClient>(*area.endpoint);
  area.api = std::make_unique<ApiClient>(*area.http, root.timeLimits.apiCall);
  area.makeOwnApiClient = [endpoint = *area.endpoint] { return std::make_unique<OwnedApiClient>(endpoint); };
}

void buildAccountSession(CompositionRoot& root) {
  AccountArea& area = root.account;
  PreferencesSource preferences = [&root] { return root.preferences.open(); };
  // A test run keeps away from the keyring of the session the tests run in.
  if (!isSessionTestRun()) {
    area.keyring = std::make_shared<LibsecretSecretStore>(LibsecretSecretStore::Options{
        .prompt = true,
        .owner = [&root] { return keyringOwner(root.installMarker); },
    });
  }
  area.authRepository = std::make_unique<AuthRepository>(*area.api);
  area.tokenStore = createPlatformSessionTokenStore(SessionTokenStoreServices{
      .makeSecretStore = [&area] { return area.keyring; },
      .preferences = preferences,
      .isFreshInstall = [&root] { return root.installMarker.isFreshInstall(); },
      .supportDirectory = root.supportDirectory,
      .timers = &area.timers,
  });
  area.auth = std::make_unique<AuthProvider>(
      AuthProviderServices{*area.authRepository, *area.api, *area.tokenStore, preferences, area.timers});
  area.auth->setLocalDataDelegate(localDataDelegate(root));
  area.auth->setOnUnconfirmedSignOut(stopPushDeliveries);
  area.accountRepository = std::make_unique<AccountRepository>(*area.api);
  area.accountDeletion = std::make_unique<AccountDeletionProvider>(*area.accountRepository, *area.auth);
  area.twoFactorRepository = std::make_unique<TwoFactorRepository>(*area.api);
  area.twoFactor = std::make_unique<TwoFactorProvider>(*area.twoFactorRepository, *area.auth);
}

Task<void> buildAppLock(CompositionRoot& root, StartupUi& ui) {
  AccountArea& area = root.account;
  SecureAppLockStore::Services stored;
  // A test run keeps the record in the preferences' copy, away from the
  // keyring of the session the tests run in.
  if (area.keyring) {
    stored.secrets = area.keyring;
  } else {
    stored.secrets = std::make_shared<AbsentSecretStore>();
  }
  stored.preferences = [&root] { return root.preferences.open(); };
  stored.isFreshInstall = [&root] { return root.installMarker.isFreshInstall(); };
  stored.timers = &area.timers;

  DeviceAppLockProvider::Services services;
  services.store = std::make_shared<SecureAppLockStore>(std::move(stored));
  services.platform = std::make_shared<AppLockPlatform>(ui.sensitiveClipboard());
  std::shared_ptr<AppLockPlatform> platform = services.platform;
  services.session = area.auth.get();
  // The forget action: stop using the app without an account, then leave
  // only the sign-in screen behind the lock.
  services.onForget = [&root, &ui]() -> Task<void> {
    co_await root.desktop.settings->setUsesAppWithoutAccount(false);
    co_await ui.clearScreensBehindLock(*root.navigatorKey, [&root] { emptyImageCache(root.media); });
  };
  services.clock = &area.clock;
  services.timers = &area.timers;
  services.activity = ui.appLockActivity();
  area.appLock = std::make_unique<DeviceAppLockProvider>(std::move(services));
  co_await area.appLock->load();
  area.auth->offerUnauthorizedTo(*area.appLock);
  // The group is published whole, once its last member is built.
  area.services.emplace(AccountServices{
      .api = *area.api,
      .makeOwnApiClient = area.makeOwnApiClient,
      .clock = area.clock,
      .timers = area.timers,
      .auth = *area.auth,
      .twoFactor = *area.twoFactor,
      .appLock = *area.appLock,
      .appLockPlatform = std::move(platform),
      .accountDeletion = *area.accountDeletion,
  });
  showAppLockToScreens(root);
}

void showAppLockToScreens(CompositionRoot& root) {
  AccountArea& area = root.account;
  const ScreenNeighbours& standIns = root.neighbours.services;
  MediaViewCountSink& viewCounts =
      root.intelligence.countedViews ? *root.intelligence.countedViews : standIns.viewCounts;
  SyncStatusSource& sync = root.sync.status ? *root.sync.status : standIns.sync;
  area.neighbours.emplace(ScreenNeighbours{*area.auth, *area.appLock, sync, viewCounts, standIns.sharing});
}

}  // namespace lumarex
