#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "providers/settings_provider.hpp"
#include "startup/app_services.hpp"
#include "startup/startup_ui.hpp"

namespace lumarex {

// Every long-lived object of a start, in the order start-up builds them.
// Owned by the caller for the rest of the process: objects built before a
// failure stay alive, like the instance lock.
struct CompositionRoot {
  std::optional<ui::NavigatorKey> navigatorKey;
  std::unique_ptr<ExternalMediaOpenService> externalMedia;
  std::optional<ExternalMediaOpen> initialExternalFile;
  std::unique_ptr<SettingsProvider> settings;
  std::unique_ptr<AppServices> services;
  // The settings read only for the already-running app.
  std::unique_ptr<SettingsProvider> alreadyRunningSettings;
  bool ownsLibrary = false;
};

// How the settings store is made; the platform's defaults when empty.
using SettingsFactory = std::function<std::unique_ptr<SettingsProvider>()>;

// The start-up sequence: prepares the process, takes the instance lock, and
// either shows the already-running app (without opening a box or writing a
// preference) or builds the objects and starts the application root.
// `arguments` are the runner's command-line arguments after the program name.
Task<void> startApp(std::vector<std::string> arguments, StartupUi& ui, CompositionRoot& root,
                    SettingsFactory settingsFactory = {});

// startApp; when it throws, shows the start-up failure app and throws the
// same error on.
Task<void> startAppOrSayWhyNot(std::vector<std::string> arguments, StartupUi& ui, CompositionRoot& root,
                               SettingsFactory settingsFactory = {});

// A settings store for the already-running app: loaded, or left at its
// defaults (and whatever was read before a failure) when the load fails.
Task<std::unique_ptr<SettingsProvider>> settingsForAlreadyRunning(SettingsFactory settingsFactory = {});

}  // namespace lumarex
