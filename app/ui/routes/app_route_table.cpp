/*
 * Gathers the builders of the app's screens and turns them into what the navigator consumes.
 * appScreens() runs first and fills an AppScreens from the app's services; appRouteTable() then
 * registers the named builders and a generator for shared-album names, and initialRouteConfig()
 * picks the one route the app starts on. The builders hold references into the services and make
 * their screens only when a route is built, so AppServices must outlive them. Screens that need a
 * link's or file's data stay out of the named map and have builders of their own.
 */
#include "ui/routes/app_route_table.hpp"

#include "core/app_version.hpp"
#include "core/async.hpp"
#include "providers/auth_provider.hpp"
#include "providers/device_app_lock_provider.hpp"
#include "providers/sync/sync_provider.hpp"
#include "screen_logic/format/media_date_format.hpp"
#include "services/own_storage/own_storage_repository.hpp"
#include "services/sync/sync_repository.hpp"
#include "startup/account_services.hpp"
#include "startup/desktop_services.hpp"
#include "startup/intelligence_services.hpp"
#include "startup/library_services.hpp"
#include "startup/media_services.hpp"
#include "startup/screen_neighbours.hpp"
#include "startup/sharing_services.hpp"
#include "startup/sync_services.hpp"
#include "ui/features/storage/own_storage_dialogs.hpp"
#include "ui/features/storage/storage_limitations_dialog.hpp"
#include "ui/screens/account/account_route.hpp"
#include "ui/screens/auth/auth_routes.hpp"
#include "ui/screens/external/external_viewer_screen.hpp"
#include "ui/screens/help/help_view.hpp"
#include "ui/screens/home/home_route.hpp"
#include "ui/screens/settings/settings_view.hpp"
#include "ui/screens/setup/first_run_setup_screen.hpp"
#include "ui/screens/sharing/shared_album/shared_album_view.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/widgets/desktop/dialog_parent.hpp"
#include "ui/widgets/desktop/file_open_dialogs.hpp"

namespace lumarex::ui {

namespace {

// The storage category's services: the stores, and the desktop's folder
// chooser, which its caller runs inside the lock's tolerance.
// The own storage's section: its own API client, made on first use and
// kept by every port that calls the service, so a save that outlives the
// section still reaches it.
OwnStorageSectionPorts ownStoragePorts(AppServices& services) {
  // Members are destroyed in reverse order, so the repository goes before the client whose api it
  // was built on. Keep the client declared first.
  struct Repository {
    ApiClientFactory make;
    std::unique_ptr<OwnedApiClient> client;
    std::unique_ptr<OwnStorageRepository> repository;
    OwnStorageRepository& get() {
      // The client has to be in place before the repository is built from its api. Testing the
      // repository, not the client, means that a throw on the way leaves it null and the next call
      // starts over.
      if (!repository) {
        client = make();
        repository = std::make_unique<OwnStorageRepository>(client->api);
      }
      return *repository;
    }
  };
  // Shared because the four closures that call the service each hold a copy: whichever of them
  // makes the first call creates the client, and the others then reuse it.
  auto repository = std::make_shared<Repository>(Repository{services.account.makeOwnApiClient, nullptr, nullptr});
  // The closures below capture these two by reference, which binds to the providers themselves and
  // not to these locals. The providers must therefore outlive the ports; the key is copied.
  AuthProvider& auth = services.account.auth;
  SyncProvider& engine = services.sync.engine;
  const NavigatorKey key = services.navigatorKey;
  // The token is read from the session on each call, so a sign-in or a renewed token after the
  // section was built is picked up.
  return OwnStorageSectionPorts{
      .sessionToken = [&auth] { return auth.token(); },
      .fetch = [repository](std::string token) { return repository->get().fetch(std::move(token)); },
      .saveS3 = [repository](
                    OwnStorageS3Settings settings,
                    std::string token) { return repository->get().saveS3(std::move(settings), std::move(token)); },
      .saveDeviceHeld =
          [repository](OwnStorageDeviceHeld storage, std::string token) {
            return repository->get().saveDeviceHeld(std::move(storage), std::move(token));
          },
      .verify = [repository](std::string token) { return repository->get().verify(std::move(token)); },
      .access = &services.sync.repository.deviceStorage(),
      .confirmKind = [key](StorageKind kind) { return StorageLimitationsDialog::confirm(key, kind); },
      .confirmHostKey =
          [key](std::string fingerprint, std::string host, std::optional<std::string> known) {
            // Inside the closure this name means the free function, not the port of the same name
            // being filled here.
            return confirmHostKey(key, std::move(fingerprint), std::move(host), std::move(known));
          },
      .confirmNewLocation = [key] { return confirmNewLocation(key); },
      .syncNow =
          [&engine](std::string reason) {
            // Runs to its end on its own: the run is not awaited by the save.
            spawn(engine.syncNow(std::move(reason)), "Sync run after saving own storage failed");
          },
      .newLocationId = [] { return newDeviceStorageLocationId(); },
  };
}

// Every call builds a fresh set of ports, so each settings screen gets its own storage API client,
// made only if the storage section calls the service.
StorageSectionServices storageServices(AppServices& services) {
  IntelligenceServices& intelligence = services.intelligence;
  AppLockAccess* lock = &services.neighbours.appLock;
  // The closure for pickFolder shares ownership of the dialogs, which keeps them alive after this
  // function returns and lets copies of the closure use the same object. They get the same lock
  // pointer as the section itself.
  auto dialogs =
      std::make_shared<const FileOpenDialogs>(dialogParentOf(services.navigatorKey), lock, AwayFromAppBy::caller);
  return StorageSectionServices{
      .key = services.navigatorKey,
      .albums = services.library.albumsState,
      .thumbnails = services.media.thumbnailCache,
      .places = intelligence.places,
      .scanMarks = intelligence.scanMarks,
      .occasions = intelligence.occasions,
      .indexer = intelligence.locationIndexer,
      .appLock = lock,
      .pickFolder = [dialogs](std::string title) { return dialogs->pickFolder(std::move(title)); },
      .supportDirectory = services.desktop.supportDirectory,
      .ownStorage = ownStoragePorts(services),
  };
}

// "/settings": the settings screen, once the session exists.
void addSettingsScreen(AppScreens& screens, AppServices& services) {
  screens.named[RouteNames::settings] = [&services](Route&) -> std::unique_ptr<Gtk::Widget> {
    AccountServices& account = services.account;
    Navigator* navigator = services.navigatorKey.navigator();
    // The builder has to return a widget, and the navigator is dereferenced further down for its
    // locale scope, so without one an empty box stands in.
    if (navigator == nullptr) return std::make_unique<Gtk::Box>();
    // Put together when the route is built and then moved into the settings services below; do not
    // read it after that move.
    SecuritySectionServices security{
        .key = services.navigatorKey,
        .auth = account.auth,
        .twoFactor = account.twoFactor,
        .appLock = &account.appLock,
        .platform = account.appLockPlatform,
        .clock = account.clock,
        .makeApiClient = account.makeOwnApiClient,
        .use24HourClock = desktopUses24HourClock,
    };
    // The camera import is always published at the root.
    SettingsScreenServices settings{.security = std::move(security),
                                    .settings = services.desktop.settings,
                                    .cameraImportPublished = true,
                                    .albums = &services.library.albumsState,
                                    .cameraImport = &services.library.cameraImport,
                                    .version = []() -> Task<std::string> { co_return std::string(appVersion()); },
                                    .storage = storageServices(services)};
    return std::make_unique<SettingsView>(std::move(settings), navigator->root().localeScope());
  };
}

}  // namespace

AppScreens appScreens(AppServices& services, UiServices& ui) {
  AppScreens screens;
  // The account screens: sign-in, the e-mailed code, the 2-step challenge,
  // registration, recovery, the address check and the reset link's screen.
  const AuthScreenServices auth{.key = services.navigatorKey,
                                .auth = services.account.auth,
                                .settings = &services.desktop.settings,
                                .timers = &services.account.timers,
                                .makeOwnApiClient = services.account.makeOwnApiClient};
  // merge() keeps an entry whose name is already present. The map is still empty here, so no auth
  // route is held back, whereas the assignments below would replace an entry of the same name.
  screens.named.merge(authRouteBuilders(auth));
  // Kept beside the named map because it needs the link's data to produce a builder.
  screens.resetPassword = resetPasswordRouteBuilder(auth);
  addSettingsScreen(screens, services);
  screens.named[RouteNames::help] = HelpView::routeBuilder(services.navigatorKey);
  // "/home": the album grid, the open album and the utility views.
  screens.named[RouteNames::home] = homeRouteBuilder(services, ui);
  screens.named[RouteNames::setup] = firstRunSetupRouteBuilder(services);
  screens.externalViewer = externalViewerScreen(services, ui);
  // "/s/<token>": a public album, without an account.
  screens.sharedAlbum = [&services](const std::string& token) {
    // Yields a builder tied to this one token; the services are looked up at that moment through
    // the captured reference.
    return SharedAlbumView::routeBuilder(services.navigatorKey,
                                         SharedAlbumServices{.makeApiClient = services.account.makeOwnApiClient,
                                                             .clock = &services.account.clock,
                                                             .images = &services.sharing.remoteImages},
                                         token);
  };
  // "/account": who is signed in and the menu of the account's screens,
  // which offers only the screens named above.
  std::set<std::string> routes{RouteNames::account};
  // This has to run after all the other named screens are in the map: one added later would work
  // as a route but be missing from the account menu's set. The account's own name is seeded above
  // because its entry is only added below.
  for (const auto& [name, builder] : screens.named) routes.insert(name);
  screens.named[RouteNames::account] = accountRouteBuilder(services, ui, std::move(routes));
  return screens;
}

RouteTable appRouteTable(const AppScreens& screens) {
  RouteTable table;
  for (const auto& [name, builder] : screens.named) table.add(name, builder);
  // Copied so that the generator holds its own function and does not refer to the caller's
  // AppScreens, which may be gone when a link is pushed.
  auto sharedAlbum = screens.sharedAlbum;
  table.setGenerator([sharedAlbum](const std::string& name, const std::any& arguments) -> std::optional<RouteConfig> {
    auto token = AppRoutes::sharedAlbumToken(name);
    // None means this generator has no screen for the name. The second test matters because
    // calling an empty std::function throws.
    if (!token || !sharedAlbum) return std::nullopt;
    RouteConfig config;
    // The config keeps the full pushed name and its arguments, while the builder gets only the
    // token taken from that name.
    config.name = name;
    config.arguments = arguments;
    config.build = sharedAlbum(*token);
    return config;
  });
  return table;
}

std::optional<RouteConfig> initialRouteConfig(const AppScreens& screens, const InitialRoute& route) {
  RouteConfig config;
  config.name = route.name;
  switch (route.kind) {
    case InitialRoute::Kind::externalViewer:
      // Each case checks its builder first, since an empty std::function would throw when called;
      // the caller gets none instead. This case returns the viewer's own config, which is none
      // when the path names no picture or video, and drops the one begun above.
      if (!screens.externalViewer) return std::nullopt;
      // The viewer's route carries its own name.
      return screens.externalViewer(route.name);
    case InitialRoute::Kind::sharedAlbum:
      if (!screens.sharedAlbum) return std::nullopt;
      config.build = screens.sharedAlbum(route.sharedAlbumToken);
      break;
    case InitialRoute::Kind::resetPassword:
      if (!screens.resetPassword) return std::nullopt;
      config.build = screens.resetPassword(route.resetLink);
      break;
    case InitialRoute::Kind::named: {
      // find() leaves an unknown name as none; a route without a builder is never returned from
      // here.
      auto found = screens.named.find(route.name);
      if (found == screens.named.end()) return std::nullopt;
      config.build = found->second;
      break;
    }
  }
  return config;
}

}  // namespace lumarex::ui
