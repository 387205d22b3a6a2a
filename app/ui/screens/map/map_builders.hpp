#pragma once

#include "ui/screens/home/home_utility_request.hpp"

namespace lumarex {
struct AppServices;
}  // namespace lumarex

namespace lumarex::ui {

struct UiServices;

// The map over the app's objects: the library, the location index and its
// indexer, the scan mark "map", and the tile server the settings name (the
// build's own when they name none or one that fails the checks).
HomeUtilityBuilder mapViewBuilder(AppServices& services, UiServices& ui);

}  // namespace lumarex::ui
