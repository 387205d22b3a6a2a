#pragma once

#include "startup/app_services.hpp"
#include "ui/toolkit/route.hpp"

namespace lumarex::ui {

// The route "/setup" over the objects start-up published: the first-run
// library setup with the desktop's folder dialog (away from the app as the
// app lock sees it) and the probe for photo folders beside the suggested
// albums folder.
RouteBuilder firstRunSetupRouteBuilder(AppServices& services);

}  // namespace lumarex::ui
