/*
 * Connects the signed-in session to the screens: the takeover question goes to a dialog, a refusal
 * for an unverified address moves the navigator to the verification route, and the token check is
 * queued to run after the first frame. The screen hooks copy the navigator key and look the
 * navigator up when they run. The auth provider is held only by pointer or reference, so it must
 * outlive the hooks.
 */
#include "ui/app/session_hooks.hpp"

#include <exception>

#include "core/async.hpp"
#include "core/log.hpp"
#include "providers/auth_provider.hpp"
#include "screen_logic/routes/app_routes.hpp"
#include "startup/account_services.hpp"
#include "ui/app/library_takeover_dialog.hpp"

namespace lumarex::ui {

ApiClient::EmailUnverifiedHook moveToEmailVerification(NavigatorKey key, const AuthProvider& auth) {
  return [key, &auth]() -> Task<void> {
    Navigator* navigator = key.navigator();
    if (navigator == nullptr || !auth.token() || !auth.user()) co_return;
    // Several refused calls can each run this hook; once the screen is on top, later runs stop
    // here instead of pushing it again.
    if (navigator->topRouteName() == RouteNames::verifyEmail) co_return;
    try {
      // The push's result arrives when the screen leaves; nobody waits for it.
      spawn(navigator->pushNamedAndRemoveUntil(RouteNames::verifyEmail, [](const Route&) { return false; }),
            "The e-mail verification screen failed");
    } catch (...) {
      log::failure("The e-mail verification screen could not be shown", std::current_exception());
    }
  };
}

void wireSessionHooks(AppServices& services, LumarexAppOptions& options) {
  AuthProvider* auth = &services.account.auth;
  const NavigatorKey key = services.navigatorKey;
  auth->setConfirmLibraryTakeover([key](AuthUser, std::int64_t, bool leftBySessionEnd) -> Task<std::optional<bool>> {
    co_return co_await confirmLibraryTakeoverDialog(key, leftBySessionEnd);
  });
  services.account.api.setOnEmailUnverified(moveToEmailVerification(key, *auth));
  options.afterFirstFrame.push_back([auth] { spawn(auth->validateToken(), "Checking the session failed"); });
}

}  // namespace lumarex::ui
