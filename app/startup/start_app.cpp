#include "startup/start_app.hpp"

#include <clocale>
#include <exception>

#include "core/log.hpp"
#include "themes/lumarex_theme.hpp"

namespace lumarex {
namespace {

// Numbers are read and written with a full stop whatever the user's locale:
// the media engine requires it, and so do the style sheets and files we write.
void useCNumbers() {
  std::setlocale(LC_NUMERIC, "C");
}

AppServices publishedServices(CompositionRoot& root) {
  return AppServices{
      .navigatorKey = *root.navigatorKey,
      .desktop = *root.desktop.services,
      .library = *root.library.services,
      .intelligence = *root.intelligence.services,
      .media = *root.media.services,
      .account = *root.account.services,
      .sync = *root.sync.services,
      .sharing = *root.sharing.services,
      .neighbours = root.account.neighbours ? *root.account.neighbours : root.neighbours.services,
  };
}

}  // namespace

Task<std::unique_ptr<SettingsProvider>> settingsForAlreadyRunning(AppPreferences& preferences) {
  auto settings = makeAppSettings(preferences);
  try {
    co_await settings->load();
  } catch (...) {
    log::failure("Settings of the running instance not read", std::current_exception());
  }
  co_return settings;
}

Task<void> startApp(std::vector<std::string> arguments, StartupUi& ui, CompositionRoot& root) {
  co_await ui.initWindowChrome();
  ui.installErrorView();
  useCNumbers();
  initMediaPlaybackEngine(root.media.videoPlayer);

  // Asked before anything writes a preference, so the answer holds for the
  // whole process.
  co_await root.installMarker.isFreshInstall();

  const bool owner = co_await root.instanceLock.acquire(root.supportDirectory);
  if (!owner) {
    log::message("Another process holds the library; showing the already-running window");
    root.alreadyRunningSettings = co_await settingsForAlreadyRunning(root.preferences);
    const Brightness brightness = co_await ui.platformBrightness();
    const auto& settings = *root.alreadyRunningSettings;
    ui.showAlreadyRunning(buildThemeFor(settings.themeVariant(), brightness), settings.appLocale());
    co_return;
  }
  root.ownsLibrary = true;
  root.boxes.rootAt(root.supportDirectory);
  co_await root.folderAccess.restore();

  // The areas, in the build order of CompositionRoot.
  root.navigatorKey.emplace();
  co_await buildDesktopArea(root, std::move(arguments));
  buildAlbumRepository(root);
  buildAccountClients(root);
  buildTagRepository(root);
  buildAlbumsProvider(root);
  buildIntelligenceArea(root);
  buildMediaArea(root.media, root.supportDirectory, *root.account.http);
  editThroughDisplayProxies(root);
  buildAccountSession(root);
  buildDeviceStorageAccess(root);
  buildDeviceMediaService(root);
  buildSyncArea(root, ui);
  buildSharingArea(root);
  buildCameraImport(root);
  answerCameraImportFromSync(root);

  co_await root.desktop.settings->load();
  co_await root.account.auth->loadCached();
  followAccountlessUseWithCameraImport(root);
  // The lock is loaded before any screen shows, so an enabled lock covers
  // the first frame.
  co_await buildAppLock(root, ui);
  buildMediaExport(root, ui);
  // The root's first theme follows the platform's brightness of this moment.
  co_await ui.platformBrightness();

  root.services = std::make_unique<AppServices>(publishedServices(root));
  ui.showApp(*root.services);
}

Task<void> startAppOrSayWhyNot(std::vector<std::string> arguments, StartupUi& ui, CompositionRoot& root) {
  std::exception_ptr error;
  try {
    co_await startApp(std::move(arguments), ui, root);
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) co_return;
  log::warning("Start-up failed: " + log::describe(error));
  try {
    ui.showStartupFailure();
  } catch (...) {
    log::failure("The start-up failure window could not be shown", std::current_exception());
  }
  std::rethrow_exception(error);
}

}  // namespace lumarex
