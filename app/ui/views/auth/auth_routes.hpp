#pragma once

#include <map>
#include <string>

#include "ui/toolkit/route.hpp"
#include "ui/views/auth/auth_screen_services.hpp"

namespace lumarex::ui {

// The builders of the account screens' routes: "/" (sign-in),
// "/login/code" (LoginCodeArguments or none) and "/login/two-factor" (the
// challenge token as a std::string; anything else fails to build).
std::map<std::string, RouteBuilder> authRouteBuilders(const AuthScreenServices& services);

}  // namespace lumarex::ui
