#pragma once

#include <functional>
#include <optional>
#include <string>

#include "services/external_media/external_media_open.hpp"
#include "startup/app_services.hpp"
#include "ui/toolkit/route.hpp"
#include "ui/toolkit/ui_services.hpp"

namespace lumarex::ui {

// The viewer route of a file opened from outside, over the app's objects.
std::function<RouteConfig(const ExternalMediaOpen&)> externalViewerRoutes(AppServices& services, UiServices& ui);

// The viewer of the file handed to the app at start, by its path: the
// record start-up checked when it is that file; none for a path that names
// no picture or video.
std::function<std::optional<RouteConfig>(const std::string& path)> externalViewerScreen(AppServices& services,
                                                                                        UiServices& ui);

// The name of the start route for the sign-in state and settings as they
// are when asked.
std::function<std::string()> currentStartRoute(AppServices& services);

}  // namespace lumarex::ui
