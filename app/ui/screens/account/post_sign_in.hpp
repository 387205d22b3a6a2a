#pragma once

#include <string>

#include "core/task.hpp"
#include "models/account/auth_records.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex {
class AuthProvider;
class SettingsProvider;
}  // namespace lumarex

namespace lumarex::ui {

// Where a fresh sign-in goes: the e-mail check while the address is
// unverified, else home.
std::string routeAfterSignIn(const AuthProvider& auth);

// Replaces every screen with the one after a sign-in; the first-run library
// setup comes before home while it is due. `settings` is none where the
// caller has no settings holder (then setup is not considered).
void continueAfterSignIn(const NavigatorKey& key, const AuthProvider& auth, const SettingsProvider* settings);

// A password sign-in that asks for the second step: shows the challenge
// screen over the current one and answers true once it is closed. False at
// once for every other result (a session, an e-mailed code) and when the
// screen cannot be shown.
Task<bool> continueToSecondStepIfNeeded(NavigatorKey key, AuthLoginResult result);

}  // namespace lumarex::ui
