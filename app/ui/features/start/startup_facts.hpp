#pragma once

#include "screen_logic/routes/app_routes.hpp"
#include "startup/app_services.hpp"

namespace lumarex::ui {

// What the start-route choice reads of the settings and the session now.
StartupFacts startupFacts(AppServices& services);

}  // namespace lumarex::ui
