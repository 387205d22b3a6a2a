#pragma once

#include "ui/screens/home/home_utility_request.hpp"

namespace lumarex {
struct AppServices;
}  // namespace lumarex

namespace lumarex::ui {

struct UiServices;

// The search over the library and its stored places.
HomeUtilityBuilder searchViewBuilder(AppServices& services, UiServices& ui);

}  // namespace lumarex::ui
