/*
 * Maps route names to functions that build the account screens. Each builder keeps its own copy of
 * the services and looks up the navigator's locale scope only when its route is built. Two screens
 * read the route's arguments: one accepts their absence, the other refuses to build without them.
 * The reset screen has a separate factory because it needs a link.
 */
#include "ui/screens/auth/auth_routes.hpp"

#include <stdexcept>

#include "screen_logic/routes/app_routes.hpp"
#include "ui/screens/auth/login_code_view.hpp"
#include "ui/screens/auth/login_view.hpp"
#include "ui/screens/auth/recovery_view.hpp"
#include "ui/screens/auth/register_view.hpp"
#include "ui/screens/auth/reset_password_view.hpp"
#include "ui/screens/auth/two_factor_challenge_view.hpp"
#include "ui/screens/auth/verify_email_view.hpp"
#include "ui/toolkit/app_root.hpp"

namespace lumarex::ui {

namespace {

// Throws when the key has no navigator, so the builders may be created before one exists but must
// not run until then.
LocaleScope& scopeOf(const NavigatorKey& key) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) throw std::logic_error("an account screen was built without a navigator");
  return navigator->root().localeScope();
}

}  // namespace

std::map<std::string, RouteBuilder> authRouteBuilders(const AuthScreenServices& services) {
  std::map<std::string, RouteBuilder> builders;
  builders[RouteNames::login] = [services](Route&) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<LoginView>(scopeOf(services.key), services);
  };
  builders[RouteNames::loginCode] = [services](Route& route) -> std::unique_ptr<Gtk::Widget> {
    std::optional<LoginCodeArguments> arguments;
    // The pointer form of any_cast yields null for missing or differently typed arguments, so both
    // cases open the code screen with none instead of throwing.
    if (const auto* given = std::any_cast<LoginCodeArguments>(&route.arguments())) arguments = *given;
    return std::make_unique<LoginCodeView>(scopeOf(services.key), services, std::move(arguments));
  };
  builders[RouteNames::loginTwoFactor] = [services](Route& route) -> std::unique_ptr<Gtk::Widget> {
    const auto* token = std::any_cast<std::string>(&route.arguments());
    // The type must match exactly: a string literal stored as const char* is refused just like an
    // empty argument. Failing here keeps the screen from opening without a challenge.
    if (token == nullptr) throw std::invalid_argument("the 2-step screen needs the sign-in's challenge");
    return std::make_unique<TwoFactorChallengeView>(scopeOf(services.key), services, *token);
  };
  builders[RouteNames::registerAccount] = [services](Route&) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<RegisterView>(scopeOf(services.key), services);
  };
  builders[RouteNames::recovery] = [services](Route&) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<RecoveryView>(scopeOf(services.key), services);
  };
  builders[RouteNames::verifyEmail] = [services](Route&) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<VerifyEmailView>(scopeOf(services.key), services);
  };
  return builders;
}

// Works in two stages: the outer function takes the link, and the builder it returns keeps copies
// of link and services, so neither caller's object has to survive until the route is built. The
// route's own arguments are ignored.
std::function<RouteBuilder(const PasswordResetLink& link)> resetPasswordRouteBuilder(
    const AuthScreenServices& services) {
  return [services](const PasswordResetLink& link) -> RouteBuilder {
    return [services, link](Route&) -> std::unique_ptr<Gtk::Widget> {
      return std::make_unique<ResetPasswordView>(scopeOf(services.key), services, link);
    };
  };
}

}  // namespace lumarex::ui
