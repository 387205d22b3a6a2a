#pragma once

#include <cstdint>
#include <functional>

#include "core/task.hpp"
#include "services/api/owned_api_client.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex {
class AuthProvider;
}

namespace lumarex::ui {

// What the devices dialog needs. From the account screen:
//   DeviceSessionsServices{.auth = *account.auth,
//                          .makeOwnApiClient = account.makeOwnApiClient,
//                          .countLocalOnlyMedia = [&engine] { return engine.localOnlyMediaCount(); }}
// with SyncProvider& engine from the sync area.
struct DeviceSessionsServices {
  // The session; must outlive the dialog.
  AuthProvider& auth;
  // Makes the dialog's own client the first time it talks to the service.
  ApiClientFactory makeOwnApiClient;
  // Counts the media that exist only on this device, before this device is
  // signed out; none when they could not be counted.
  std::function<Task<std::optional<std::int64_t>>()> countLocalOnlyMedia;
};

// Lists the devices signed in to the account and signs any of them out;
// signing out this device asks first (showLogoutConfirmationDialog) and
// then ends the local session too (AuthProvider::logout with the answer).
// When the service says a sign-out of another row ended this device's
// session, the session ends as when the service ends it
// (AuthProvider::sessionEndedByService): the library stays, the notice
// shows, nothing is asked or deleted. The task ends when the dialog has
// closed and that sign-out is done; a failure of the local clean-up passes
// through (the session is gone by then). After it, when the provider is no
// longer signed in, the caller leaves for the sign-in screen as after its
// own sign-out, showing logoutFailedMessage when the task failed.
class DeviceSessionsDialog {
 public:
  static Task<void> show(NavigatorKey key, DeviceSessionsServices services);
};

}  // namespace lumarex::ui
