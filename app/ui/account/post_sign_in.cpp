/*
 * Chooses and opens the screen that follows a sign-in. A login that still needs its second step
 * goes there; otherwise email verification comes first, then library setup, then home.
 */
#include "ui/account/post_sign_in.hpp"

#include <exception>

#include "core/async.hpp"
#include "core/log.hpp"
#include "providers/auth_provider.hpp"
#include "providers/settings_provider.hpp"
#include "screen_logic/routes/app_routes.hpp"

namespace lumarex::ui {

std::string routeAfterSignIn(const AuthProvider& auth) {
  return auth.needsEmailVerification() ? RouteNames::verifyEmail : RouteNames::home;
}

void continueAfterSignIn(const NavigatorKey& key, const AuthProvider& auth, const SettingsProvider* settings) {
  std::string route = routeAfterSignIn(auth);
  // Setup can only take the place of home, so an unverified email goes first. Without settings
  // this check is skipped.
  if (route == RouteNames::home && settings != nullptr && settings->needsLibrarySetup()) route = RouteNames::setup;
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) return;
  // The predicate keeps no route, so nobody can go back to the sign-in screens.
  try {
    // The new stack's result arrives when its screen leaves; nobody waits.
    spawn(navigator->pushNamedAndRemoveUntil(route, [](const Route&) { return false; }),
          "The screen after signing in failed");
  } catch (...) {
    log::failure("The screen after signing in could not be shown", std::current_exception());
  }
}

Task<bool> continueToSecondStepIfNeeded(NavigatorKey key, AuthLoginResult result) {
  // Past this test the token is known to be there, which the dereference below needs.
  if (result.session || result.requiresEmailCode || !result.challengeToken) co_return false;
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return false;
  try {
    co_await navigator->pushNamed(RouteNames::loginTwoFactor, *result.challengeToken);
  } catch (...) {
    log::failure("The second sign-in step could not be shown", std::current_exception());
    co_return false;
  }
  // True says that the step was shown, not that it succeeded.
  co_return true;
}

}  // namespace lumarex::ui
