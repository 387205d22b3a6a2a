#pragma once

#include <functional>
#include <optional>
#include <string>

#include "screen_logic/routes/app_routes.hpp"
#include "startup/app_services.hpp"
#include "ui/toolkit/route.hpp"
#include "ui/toolkit/ui_services.hpp"

namespace lumarex::ui {

// The screens reached by route: the named ones of the table and the builders
// of the screens that take a link's data. A screen the app does not have yet
// is simply absent.
struct AppScreens {
  std::map<std::string, RouteBuilder> named;
  std::function<RouteBuilder(const std::string& token)> sharedAlbum;
  std::function<RouteBuilder(const PasswordResetLink& link)> resetPassword;
  // The viewer of a file handed to the app at start, by its path; none
  // when the path names no picture or video.
  std::function<std::optional<RouteConfig>(const std::string& path)> externalViewer;
};

// The screens built so far, over the objects start-up published and the
// UI's own.
AppScreens appScreens(AppServices& services, UiServices& ui);

// The navigator's table: the named screens, and a generator that turns a
// pushed shared-album link into its screen.
RouteTable appRouteTable(const AppScreens& screens);

// The navigator's one first route, or none when its screen is not built.
std::optional<RouteConfig> initialRouteConfig(const AppScreens& screens, const InitialRoute& route);

}  // namespace lumarex::ui
