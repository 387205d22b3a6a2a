#pragma once

#include <set>
#include <string>

#include "startup/app_services.hpp"
#include "ui/toolkit/route.hpp"
#include "ui/toolkit/ui_services.hpp"

namespace lumarex::ui {

// The screen of "/account" over the app's objects. `routes` names the screens the app has, so that the menu offers
// only those; its tools entry pushes the tools page.
RouteBuilder accountRouteBuilder(AppServices& services, UiServices& ui, std::set<std::string> routes);

}  // namespace lumarex::ui
