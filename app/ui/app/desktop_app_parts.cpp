#include "ui/app/desktop_app_parts.hpp"

#include <memory>

#include "core/async.hpp"
#include "core/worker_lanes.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/device_app_lock_provider.hpp"
#include "providers/session_following.hpp"
#include "providers/settings_provider.hpp"
#include "providers/share_provider.hpp"
#include "providers/sync/sync_provider.hpp"
#include "providers/two_factor_provider.hpp"
#include "screen_logic/routes/app_routes.hpp"
#include "services/app_lock/app_lock_platform.hpp"
#include "services/external_media/external_media_open.hpp"
#include "services/media_player/video_player_services.hpp"
#include "services/window_chrome/window_chrome.hpp"
#include "startup/account_services.hpp"
#include "startup/desktop_services.hpp"
#include "startup/library_services.hpp"
#include "startup/media_services.hpp"
#include "startup/screen_neighbours.hpp"
#include "startup/sharing_services.hpp"
#include "startup/sync_services.hpp"
#include "ui/app/camera_prompts/camera_prompt_hosts.hpp"
#include "ui/app/download_overlay/media_download_overlay.hpp"
#include "ui/app/session_hooks.hpp"
#include "ui/app/session_read_start.hpp"
#include "ui/features/app_lock/app_lock_gate.hpp"
#include "ui/features/start/startup_facts.hpp"
#include "ui/routes/app_route_table.hpp"
#include "ui/screens/account/account_required_host.hpp"
#include "ui/screens/account/server_sign_out_notice.hpp"
#include "ui/screens/account/two_factor/two_factor_suggestion_host.hpp"
#include "ui/screens/external/external_media_open_host.hpp"
#include "ui/screens/external/external_viewer_screen.hpp"
#include "ui/screens/standalone/standalone_views.hpp"
#include "ui/widgets/auth_assets.hpp"
#include "ui/widgets/chrome/window_chrome_host.hpp"
#include "ui/widgets/desktop_theme_scope.hpp"

namespace lumarex::ui {

StartupViews desktopStartupViews(std::function<std::vector<std::string>()> preferredLanguages) {
  auto languages = [preferredLanguages] {
    return preferredLanguages ? preferredLanguages() : std::vector<std::string>{};
  };
  StartupViews views;
  views.startupFailure = [languages]() -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<StartupFailureApp>(languages());
  };
  views.alreadyRunning = [languages](const ThemeData& theme, const std::optional<AppLocale>& locale,
                                     std::function<void()> close) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<AlreadyRunningApp>(theme, locale, languages(), std::move(close));
  };
  views.errorView = &AppErrorView::build;
  return views;
}

AppRouting desktopAppRouting(AppServices& services, UiServices& ui, SessionReadStart* sessionRead) {
  const AppScreens screens = appScreens(services, ui);
  const StartupFacts facts = startupFacts(services);
  // The runner's "--route=": only the two links are honoured, anything
  // else gives the start route.
  const std::optional<std::string>& initialRouteName = services.desktop.initialRouteName;
  const std::string startRoute = chooseStartRoute(initialRouteName, facts);
  std::optional<std::string> externalFile;
  if (services.desktop.initialExternalFile) externalFile = services.desktop.initialExternalFile->path();
  const InitialRoute initial = initialRouteFor(externalFile, initialRouteName, startRoute);

  AppRouting routing;
  routing.table = appRouteTable(screens);
  // The lone viewer of a file leads to the start route when it closes.
  routing.startRoute = initial.kind == InitialRoute::Kind::externalViewer ? startRoute : initial.name;
  routing.initialRoute = initialRouteConfig(screens, initial);
  // The sign-in screen only because the keyring has not answered yet: a
  // plain page until it does.
  if (sessionRead != nullptr && initial.kind == InitialRoute::Kind::named && initial.name == RouteNames::login &&
      SessionReadStart::waitsFor(services.account.auth)) {
    routing.initialRoute = sessionRead->page();
  }
  return routing;
}

LumarexAppOptions desktopAppOptions(AppServices& services, UiServices& ui) {
  WindowChrome& chrome = services.desktop.windowChrome;
  LumarexAppOptions options;
  AuthProvider* auth = &services.account.auth;
  const NavigatorKey key = services.navigatorKey;
  auto sessionRead = std::make_shared<SessionReadStart>(SessionReadStart::Services{
      .auth = *auth,
      .timers = services.account.timers,
      .key = key,
      .startPage =
          [&services, &ui] {
            return initialRouteConfig(
                appScreens(services, ui),
                InitialRoute{.kind = InitialRoute::Kind::named, .name = startupRouteFor(startupFacts(services))});
          },
  });
  options.routing = [sessionRead, &ui](AppServices& services) {
    return desktopAppRouting(services, ui, sessionRead.get());
  };
  // The camera-roll prompts follow the import (a library built without one
  // has nothing to prompt for); no sync engine asks the camera-album
  // question and nothing reports downloads yet.
  CameraImportPromptSource* camera = &services.library.cameraImport;
  options.layers.push_back([key](const AppLayerContext& context) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<CameraAlbumQuestionHost>(context.child, key, nullptr);
  });
  // The lock gate lives in the root's own top layer; the screens reach the
  // lock through its interface, the gate needs the device lock itself.
  DeviceAppLockProvider* lock = &services.account.appLock;
  options.layers.push_back([lock, auth](const AppLayerContext& context) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<AppLockGateHost>(context.child, context.root, *lock, auth, authAppIcon());
  });
  // The notice of a session the service ended sits right around the
  // screens, below the window frame and the lock.
  options.layers.push_back([auth, key](const AppLayerContext& context) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<ServerSignOutHost>(context.child, key, *auth);
  });
  options.layers.push_back([camera](const AppLayerContext& context) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<CameraImportProgressOverlay>(context.child, *camera, context.root.localeScope());
  });
  auto downloadTimers = std::make_shared<GLibTimers>();
  options.layers.push_back([downloadTimers](const AppLayerContext& context) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<MediaDownloadOverlay>(context.child, nullptr, *downloadTimers, context.root.localeScope());
  });
  // Innermost first: the appearance sent to the runner, then the frame
  // controls, whose caption buttons go into the app root's own layer above
  // its dialogs and lock gate, then the desktop theme scope.
  options.layers.push_back([&chrome](const AppLayerContext& context) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<WindowAppearanceSync>(context.child, context.theme, chrome);
  });
  options.layers.push_back([&chrome](const AppLayerContext& context) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<WindowChromeHost>(context.child, ChromeContext{&context.theme, &context.root.localeScope()},
                                              chrome, &context.root);
  });
  options.layers.push_back([](const AppLayerContext& context) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<DesktopThemeScope>(context.theme, context.child);
  });
  // Around the app: files opened from outside, then the camera questions.
  options.layers.push_back([&services, &ui, key](const AppLayerContext& context) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<ExternalMediaOpenHost>(
        context.child, ExternalMediaOpenHost::Options{.service = services.desktop.externalMedia,
                                                      .key = key,
                                                      .viewerRoute = externalViewerRoutes(services, ui),
                                                      .startRoute = currentStartRoute(services)});
  });
  options.layers.push_back([camera, key](const AppLayerContext& context) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<CameraImportOptInHost>(context.child, key, *camera);
  });
  AlbumsProvider& albums = services.library.albumsState;
  options.layers.push_back(
      [camera, key, auth, &services, &albums](const AppLayerContext& context) -> std::unique_ptr<Gtk::Widget> {
        MediaLibraryPermissionHost::Options permission{.key = key, .camera = *camera};
        permission.signedIn = &services.neighbours.signedIn;
        permission.settings = &services.desktop.settings;
        permission.sessionToken = [auth] { return auth->token(); };
        permission.reloadAlbums = [&albums] { spawn(albums.load(), "Library load failed"); };
        return std::make_unique<MediaLibraryPermissionHost>(context.child, std::move(permission));
      });
  // The 2-step suggestions sit right inside the account host.
  TwoFactorProvider* twoFactor = &services.account.twoFactor;
  std::shared_ptr<AppLockPlatform> platform = services.account.appLockPlatform;
  options.layers.push_back(
      [auth, key, twoFactor, platform](const AppLayerContext& context) -> std::unique_ptr<Gtk::Widget> {
        return std::make_unique<TwoFactorSuggestionHost>(context.child, *auth,
                                                         TwoFactorUiServices{key, *twoFactor, platform});
      });
  // The account host is the outermost.
  options.layers.push_back([auth](const AppLayerContext& context) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<AccountRequiredHost>(context.child, *auth);
  });
  // The library loads first, unless first-run setup will choose its folder.
  AlbumsProvider& albumsState = services.library.albumsState;
  if (!services.desktop.settings.needsLibrarySetup()) {
    options.afterFirstFrame.push_back([&albumsState] { spawn(albumsState.load(), "Library load failed"); });
  }
  // Then the sync engine's stored state; it starts no run while first-run
  // setup is due.
  SyncProvider& syncEngine = services.sync.engine;
  options.afterFirstFrame.push_back([&syncEngine] { spawn(syncEngine.load(), "Sync load failed"); });
  // Then the invitations received, which follow the session from here on.
  ShareProvider& shares = services.sharing.shares;
  options.afterFirstFrame.push_back([&shares] { spawn(shares.load(), "Sharing load failed"); });
  // libmpv loads on a worker once the first window is up, off the way of
  // the first frame and of the loads above; a video page opened before it
  // ends waits for its answer.
  if (auto engineReady = services.media.videoPlayer.engineReady) {
    options.afterFirstFrame.push_back([engineReady = std::move(engineReady)] {
      WorkerLanes::process().pool(Lane::io).post([engineReady] { engineReady(); });
    });
  }
  wireSessionHooks(services, options);
  // Last: the library follows sign-in and sign-out from here on, for as
  // long as the root that holds these options.
  auto following = std::make_shared<SessionFollowing>(
      SessionFollowing::Services{.session = *auth, .settings = services.desktop.settings, .albums = albumsState});
  options.afterFirstFrame.push_back([following] { following->start(); });
  return options;
}

}  // namespace lumarex::ui
