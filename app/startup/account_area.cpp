#include "startup/account_area.hpp"

#include "services/secrets/libsecret_secret_store.hpp"
#include "services/session/platform_session_token_store.hpp"
#include "startup/composition_root.hpp"

namespace lumarex {

namespace {

// Stand-ins for the cleanup steps of areas that are not built yet: the
// album state, the sync state, the own-storage credentials, the camera
// import and the derived library data. Each does
// nothing until its area binds the real operation here.
Task<void> purgeAlbumsNotBuilt(bool, LibraryFilePurge) {
  co_return;
}
Task<void> purgeSyncStateNotBuilt(bool) {
  co_return;
}
Task<void> clearOwnStorageCredentialsNotBuilt() {
  co_return;
}
Task<void> suspendCameraImportNotBuilt() {
  co_return;
}
Task<void> resetCameraImportNotBuilt() {
  co_return;
}
Task<void> clearDerivedLibraryDataNotBuilt() {
  co_return;
}

// Push delivery does not exist on this platform, so there is nothing to
// stop for a session whose sign-out did not reach the service.
Task<void> stopPushDeliveries(std::string) {
  co_return;
}

AuthSessionLocalDataDelegate localDataDelegate(MediaArea& media) {
  AuthSessionLocalDataDelegate::Actions actions;
  actions.purgeAlbums = purgeAlbumsNotBuilt;
  actions.purgeSyncState = purgeSyncStateNotBuilt;
  actions.clearLocalThumbnails = [&media] { return clearLocalImageThumbnailCache(media); };
  actions.clearProfilePhotos = [&media] { return clearProfilePhotos(media); };
  actions.clearOwnStorageCredentials = clearOwnStorageCredentialsNotBuilt;
  actions.clearRemoteMedia = [&media] { return clearRemoteMedia(media); };
  actions.clearMediaPreviews = [&media] { return clearMediaPreviews(media); };
  actions.suspendCameraImport = suspendCameraImportNotBuilt;
  actions.resetCameraImport = resetCameraImportNotBuilt;
  actions.clearDerivedLibraryData = clearDerivedLibraryDataNotBuilt;
  return AuthSessionLocalDataDelegate(std::move(actions));
}

}  // namespace

void buildAccountClients(CompositionRoot& root) {
  AccountArea& area = root.account;
  area.endpoint.emplace(ServiceEndpoint::fromBuild());
  area.http = std::make_unique<HttpClient>(*area.endpoint);
  area.api = std::make_unique<ApiClient>(*area.http);
  area.makeOwnApiClient = [endpoint = *area.endpoint] { return std::make_unique<OwnedApiClient>(endpoint); };
  area.services.emplace(AccountServices{.api = *area.api, .makeOwnApiClient = area.makeOwnApiClient});
}

void buildAccountSession(CompositionRoot& root) {
  AccountArea& area = root.account;
  PreferencesSource preferences = [&root] { return root.preferences.open(); };
  area.authRepository = std::make_unique<AuthRepository>(*area.api);
  area.tokenStore = createPlatformSessionTokenStore(SessionTokenStoreServices{
      .makeSecretStore = [] { return std::make_shared<LibsecretSecretStore>(LibsecretSecretStore::Options{}); },
      .preferences = preferences,
      .isFreshInstall = [&root] { return root.installMarker.isFreshInstall(); },
      .supportDirectory = root.supportDirectory,
      .timers = &area.timers,
  });
  area.auth = std::make_unique<AuthProvider>(
      AuthProviderServices{*area.authRepository, *area.api, *area.tokenStore, preferences, area.timers});
  area.auth->setLocalDataDelegate(localDataDelegate(root.media));
  area.auth->setOnUnconfirmedSignOut(stopPushDeliveries);
  area.services->auth = area.auth.get();
  const ScreenNeighbours& standIns = root.neighbours.services;
  area.neighbours.emplace(
      ScreenNeighbours{*area.auth, standIns.appLock, standIns.sync, standIns.viewCounts, standIns.sharing});
}

}  // namespace lumarex
