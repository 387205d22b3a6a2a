/*
 * Builds the route for the first-run library setup. One probe clock is made per builder and shared
 * by every view it builds, while the folder dialogs are made anew for each view. The navigator is
 * looked up when the route is built, not when the builder is made, and building without one
 * throws.
 */
#include "ui/screens/setup/first_run_setup_screen.hpp"

#include <memory>

#include "core/clock.hpp"
#include "core/timers.hpp"
#include "startup/account_services.hpp"
#include "startup/desktop_services.hpp"
#include "startup/library_services.hpp"
#include "startup/screen_neighbours.hpp"
#include "ui/screens/setup/first_run_setup_view.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/desktop/dialog_parent.hpp"
#include "ui/widgets/desktop/export_dialogs.hpp"

namespace lumarex::ui {

namespace {

// The probe's clock and timers, kept for as long as a route builder or a
// running probe holds them.
struct ProbeClock {
  std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
  GLibTimers timers;
};

// Both parameters are taken by value so that they live in the coroutine's frame: the clock and
// timers then last until the awaited probe ends, even when the view that asked is gone.
Task<std::optional<ExistingPhotoFolders>> probeWith(std::shared_ptr<ProbeClock> probe, std::string proposed) {
  co_return co_await probeExistingPhotoFolders(std::move(proposed), probe->clock, probe->timers);
}

}  // namespace

RouteBuilder firstRunSetupRouteBuilder(AppServices& services) {
  auto probe = std::make_shared<ProbeClock>();
  return [&services, probe](Route&) -> std::unique_ptr<Gtk::Widget> {
    const NavigatorKey key = services.navigatorKey;
    Navigator* navigator = key.navigator();
    if (navigator == nullptr) throw std::logic_error("the library setup was built without a navigator");
    LocaleScope& scope = navigator->root().localeScope();
    // Shared because std::function needs a callable it can copy; a unique_ptr capture in
    // pickFolder would not compile.
    auto dialogs = std::make_shared<ExportDialogs>(dialogParentOf(key), &services.neighbours.appLock);
    FirstRunSetupServices setup{
        .key = key,
        .settings = services.desktop.settings,
        .albums = services.library.albumsState,
        .auth = &services.account.auth,
        .pickFolder = [dialogs,
                       &scope] { return dialogs->pickFolder(catalogueOf(scope).firstRunSetupChooseFolderAction()); },
        .probeFolders = [probe](std::string proposed) { return probeWith(probe, std::move(proposed)); },
    };
    return std::make_unique<FirstRunSetupView>(scope, std::move(setup));
  };
}

}  // namespace lumarex::ui
