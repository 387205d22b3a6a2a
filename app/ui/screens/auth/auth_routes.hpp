#pragma once

#include <functional>
#include <map>
#include <string>

#include "screen_logic/routes/app_routes.hpp"
#include "ui/screens/auth/auth_screen_services.hpp"
#include "ui/toolkit/route.hpp"

namespace lumarex::ui {

// The builders of the account screens' routes: "/" (sign-in),
// "/login/code" (LoginCodeArguments or none), "/login/two-factor" (the
// challenge token as a std::string; anything else fails to build),
// "/register", "/recovery" and "/verify-email".
std::map<std::string, RouteBuilder> authRouteBuilders(const AuthScreenServices& services);

// The builder of the reset screen for a password-reset link; the screen is
// only ever the first route, never pushed by name.
std::function<RouteBuilder(const PasswordResetLink& link)> resetPasswordRouteBuilder(
    const AuthScreenServices& services);

}  // namespace lumarex::ui
