#pragma once

#include <optional>
#include <string>

#include "startup/app_services.hpp"
#include "ui/toolkit/route.hpp"
#include "ui/toolkit/ui_services.hpp"

namespace lumarex::ui {

// The arguments of "/home": the album to open at start, if any.
struct HomeRouteArguments {
  std::optional<std::string> initialAlbumId;
};

// The screen of "/home" over the app's objects and the UI's own.
RouteBuilder homeRouteBuilder(AppServices& services, UiServices& ui);

}  // namespace lumarex::ui
