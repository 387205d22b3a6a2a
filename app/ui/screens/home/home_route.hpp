#pragma once

#include <optional>
#include <string>

#include "startup/app_services.hpp"
#include "ui/toolkit/route.hpp"

namespace lumarex::ui {

// The arguments of "/home": the album to open at start, if any.
struct HomeRouteArguments {
  std::optional<std::string> initialAlbumId;
};

// The screen of "/home" over the app's objects; none while the library's
// image caches are not there.
std::optional<RouteBuilder> homeRouteBuilder(AppServices& services);

}  // namespace lumarex::ui
