#pragma once

#include "core/navigator_key.hpp"
#include "services/api/owned_api_client.hpp"

namespace lumarex {
class AuthProvider;
class SettingsProvider;
class Timers;
}  // namespace lumarex

namespace lumarex::ui {

// What the account screens are built with. Everything named lives as long
// as the app.
struct AuthScreenServices {
  NavigatorKey key;
  // The signed-in session.
  AuthProvider& auth;
  // None where there is no settings holder.
  SettingsProvider* settings = nullptr;
  // The timers of the address check's resend wait; none: that screen
  // makes its own on the UI loop.
  Timers* timers = nullptr;
  // A client of their own for screens that talk to the service outside the
  // session (the 2-step challenge).
  ApiClientFactory makeOwnApiClient;
};

}  // namespace lumarex::ui
