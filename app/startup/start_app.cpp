#include "startup/start_app.hpp"

#include <clocale>
#include <exception>

#include "common/instance/app_box_opener.hpp"
#include "common/instance/app_instance_lock.hpp"
#include "common/instance/app_preferences.hpp"
#include "common/instance/install_marker.hpp"
#include "core/log.hpp"
#include "defines/themes/lumarex_theme.hpp"

namespace lumarex {
namespace {

std::unique_ptr<SettingsProvider> makeSettings(const SettingsFactory& factory) {
  if (factory) return factory();
  SettingsProviderServices services;
  services.openPreferences = [] { return appPreferences(); };
  return std::make_unique<SettingsProvider>(std::move(services));
}

// Numbers are read and written with a full stop whatever the user's locale:
// the media engine requires it, and so do the style sheets and files we write.
void useCNumbers() {
  std::setlocale(LC_NUMERIC, "C");
}

}  // namespace

Task<std::unique_ptr<SettingsProvider>> settingsForAlreadyRunning(SettingsFactory settingsFactory) {
  auto settings = makeSettings(settingsFactory);
  try {
    co_await settings->load();
  } catch (...) {
    log::failure("Settings of the running instance not read", std::current_exception());
  }
  co_return settings;
}

Task<void> startApp(std::vector<std::string> arguments, StartupUi& ui, CompositionRoot& root,
                    SettingsFactory settingsFactory) {
  co_await ui.initWindowChrome();
  ui.installErrorView();
  useCNumbers();

  // Asked before anything writes a preference, so the answer holds for the
  // whole process.
  co_await InstallMarker::process().isFreshInstall();

  const auto supportDirectory = applicationSupportDirectory();
  const bool owner = co_await AppInstanceLock::process().acquire(supportDirectory);
  if (!owner) {
    log::message("Another process holds the library; showing the already-running window");
    root.alreadyRunningSettings = co_await settingsForAlreadyRunning(settingsFactory);
    const Brightness brightness = co_await ui.platformBrightness();
    const auto& settings = *root.alreadyRunningSettings;
    ui.showAlreadyRunning(buildThemeFor(settings.themeVariant(), brightness), settings.appLocale());
    co_return;
  }
  root.ownsLibrary = true;
  AppBoxOpener::process().rootAt(supportDirectory);

  root.navigatorKey.emplace();
  root.externalMedia = std::make_unique<ExternalMediaOpenService>();
  root.initialExternalFile = ExternalMediaOpenService::fromCommandLine(arguments);
  if (!root.initialExternalFile) root.initialExternalFile = co_await root.externalMedia->takePending();
  root.settings = makeSettings(settingsFactory);

  co_await root.settings->load();
  // The root's first theme follows the platform's brightness of this moment.
  co_await ui.platformBrightness();

  root.services = std::make_unique<AppServices>(AppServices{
      .navigatorKey = *root.navigatorKey,
      .externalMedia = *root.externalMedia,
      .initialExternalFile = root.initialExternalFile,
      .settings = *root.settings,
  });
  ui.showApp(*root.services);
}

Task<void> startAppOrSayWhyNot(std::vector<std::string> arguments, StartupUi& ui, CompositionRoot& root,
                               SettingsFactory settingsFactory) {
  std::exception_ptr error;
  try {
    co_await startApp(std::move(arguments), ui, root, std::move(settingsFactory));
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
