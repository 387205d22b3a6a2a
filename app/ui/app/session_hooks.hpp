#pragma once

#include "services/api/api_client.hpp"
#include "ui/app/lumarex_app.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex {
class AuthProvider;
}

namespace lumarex::ui {

// The move to the e-mail verification screen when any call is refused
// because the address is unverified: only with a mounted navigator and a
// signed-in account, and only when that screen is not already on top; every
// route below it goes.
ApiClient::EmailUnverifiedHook moveToEmailVerification(NavigatorKey key, const AuthProvider& auth);

// The session's hooks that need the screens (the library takeover question,
// the move to verification) and the token check after the first frame.
void wireSessionHooks(AppServices& services, LumarexAppOptions& options);

}  // namespace lumarex::ui
