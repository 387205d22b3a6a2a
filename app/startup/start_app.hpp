#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "startup/composition_root.hpp"
#include "startup/startup_ui.hpp"

namespace lumarex {

// The start-up sequence: prepares the process, takes the root's instance
// lock, and either shows the already-running app (without opening a box or
// writing a preference) or builds the root's areas and starts the
// application root. `arguments` are the runner's command-line arguments
// after the program name.
Task<void> startApp(std::vector<std::string> arguments, StartupUi& ui, CompositionRoot& root);

// startApp; when it throws, logs the error once, shows the start-up failure
// app and throws the same error on.
Task<void> startAppOrSayWhyNot(std::vector<std::string> arguments, StartupUi& ui, CompositionRoot& root);

// A settings store for the already-running app: loaded, or left at its
// defaults (and whatever was read before a failure) when the load fails.
Task<std::unique_ptr<SettingsProvider>> settingsForAlreadyRunning(AppPreferences& preferences);

}  // namespace lumarex
