#include "ui/routes/app_route_table.hpp"

#include "startup/account_services.hpp"
#include "startup/desktop_services.hpp"
#include "ui/views/auth/auth_routes.hpp"

namespace lumarex::ui {

AppScreens appScreens(AppServices& services) {
  AppScreens screens;
  // The account screens: sign-in, the e-mailed code and the 2-step challenge.
  screens.named.merge(authRouteBuilders(AuthScreenServices{.key = services.navigatorKey,
                                                           .auth = services.account.auth,
                                                           .settings = &services.desktop.settings,
                                                           .makeOwnApiClient = services.account.makeOwnApiClient}));
  return screens;
}

RouteTable appRouteTable(const AppScreens& screens) {
  RouteTable table;
  for (const auto& [name, builder] : screens.named) table.add(name, builder);
  auto sharedAlbum = screens.sharedAlbum;
  table.setGenerator([sharedAlbum](const std::string& name, const std::any& arguments) -> std::optional<RouteConfig> {
    auto token = AppRoutes::sharedAlbumToken(name);
    if (!token || !sharedAlbum) return std::nullopt;
    RouteConfig config;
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
      if (!screens.externalViewer) return std::nullopt;
      config.build = screens.externalViewer(route.name);
      break;
    case InitialRoute::Kind::sharedAlbum:
      if (!screens.sharedAlbum) return std::nullopt;
      config.build = screens.sharedAlbum(route.sharedAlbumToken);
      break;
    case InitialRoute::Kind::resetPassword:
      if (!screens.resetPassword) return std::nullopt;
      config.build = screens.resetPassword(route.resetLink);
      break;
    case InitialRoute::Kind::named: {
      auto found = screens.named.find(route.name);
      if (found == screens.named.end()) return std::nullopt;
      config.build = found->second;
      break;
    }
  }
  return config;
}

}  // namespace lumarex::ui
