#pragma once

#include <functional>
#include <string>
#include <vector>

#include "screen_logic/routes/app_routes.hpp"
#include "startup/app_services.hpp"
#include "ui/app/desktop_startup_ui.hpp"
#include "ui/app/lumarex_app.hpp"

namespace lumarex::ui {

// The stand-alone views of the desktop: the start-up failure app, the
// already-running app and the error view of a view that failed to build.
StartupViews desktopStartupViews(std::function<std::vector<std::string>()> preferredLanguages);

class SessionReadStart;

// The navigator's table and its one first route: the start route chosen from
// the settings (and the session, once there is one), or the viewer of a file
// handed over at launch. A screen that does not exist yet shows as an empty
// page under its route's name. With `sessionRead`, a sign-in screen that is
// the start route only because the keyring is still reading the session
// token waits behind its plain page.
AppRouting desktopAppRouting(AppServices& services, UiServices& ui, SessionReadStart* sessionRead = nullptr);

// The application root's routes, frame layers and loads on the desktop.
LumarexAppOptions desktopAppOptions(AppServices& services, UiServices& ui);

}  // namespace lumarex::ui
