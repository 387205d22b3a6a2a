/*
 * Connects the outside-file viewer to the app's objects through callbacks that look things up when
 * they run. They hold `services` and `ui` by reference, so both must outlive the callbacks and the
 * route configs made from them.
 */
#include "ui/screens/external/external_viewer_screen.hpp"

#include <gtkmm/box.h>

#include <stdexcept>

#include "engine/channels/external_media_channel.hpp"
#include "engine/value.hpp"
#include "screen_logic/routes/app_routes.hpp"
#include "startup/desktop_services.hpp"
#include "ui/features/start/startup_facts.hpp"
#include "ui/screens/external/external_media_viewer_view.hpp"
#include "ui/screens/viewer/viewer_route_services.hpp"
#include "ui/toolkit/app_root.hpp"

namespace lumarex::ui {

// The navigator is needed at the call for its locale scope; without one the callback throws
// instead of giving a route.
std::function<RouteConfig(const ExternalMediaOpen&)> externalViewerRoutes(AppServices& services, UiServices& ui) {
  return [&services, &ui](const ExternalMediaOpen& open) {
    Navigator* navigator = services.navigatorKey.navigator();
    if (navigator == nullptr) throw std::logic_error("the viewer of an opened file needs the navigator");
    return createExternalMediaViewerRoute(mediaViewerServices(services, ui, navigator->root().localeScope()), open);
  };
}

std::function<std::optional<RouteConfig>(const std::string& path)> externalViewerScreen(AppServices& services,
                                                                                        UiServices& ui) {
  return [&services, &ui](const std::string& path) -> std::optional<RouteConfig> {
    std::optional<ExternalMediaOpen> open;
    // The start-up record is preferred because it carries its own `holdsOriginal`. A record made
    // from the bare path claims the original, so its viewer releases nothing when it closes.
    if (const auto& initial = services.desktop.initialExternalFile; initial && initial->path() == path) {
      open = *initial;
    } else {
      open = ExternalMediaOpen::fromJson(engine::Value::map(
          {{engine::external_media_channel::kPath, path}, {engine::external_media_channel::kHoldsOriginal, true}}));
    }
    if (!open) return std::nullopt;
    // The services are read when the page is built, on the mounted navigator.
    RouteConfig config;
    // The outer route has the viewer's name too, so code that looks for an open viewer by name
    // finds it.
    config.name = ExternalMediaViewerView::kRouteName;
    config.kind = RouteKind::page;
    config.build = [&services, &ui, open = *open](Route& route) -> std::unique_ptr<Gtk::Widget> {
      Navigator* navigator = services.navigatorKey.navigator();
      // A builder has to return a widget, so without a navigator the page is an empty box.
      if (navigator == nullptr) return std::make_unique<Gtk::Box>();
      // The inner config serves only for its builder; it gets the outer `route`, so the viewer's
      // pop rule is set on the route that is really shown.
      return createExternalMediaViewerRoute(mediaViewerServices(services, ui, navigator->root().localeScope()), open)
          .build(route);
    };
    return config;
  };
}

std::function<std::string()> currentStartRoute(AppServices& services) {
  // The facts are gathered anew at each call, so a sign-in or settings change in between is taken
  // into account.
  return [&services] { return startupRouteFor(startupFacts(services)); };
}

}  // namespace lumarex::ui
