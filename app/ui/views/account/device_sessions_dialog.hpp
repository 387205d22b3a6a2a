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
//                          .countLocalOnlyMedia = [&albums] { return countLocalOnlyMedia(albums); }}
// with AlbumsProvider& albums from the library area.
struct DeviceSessionsServices {
  // The session; must outlive the dialog.
  AuthProvider& auth;
  // Makes the dialog's own client the first time it talks to the service.
  ApiClientFactory makeOwnApiClient;
  // Counts the media that exist only on this device, before this device is
  // signed out.
  std::function<Task<std::int64_t>()> countLocalOnlyMedia;
};

// Lists the devices signed in to the account and signs any of them out;
// signing out this device asks first (showLogoutConfirmationDialog) and
// then ends the local session too. The task ends when the dialog closes.
// After it, when the provider is no longer signed in, the caller leaves for
// the sign-in screen as after its own sign-out.
class DeviceSessionsDialog {
 public:
  static Task<void> show(NavigatorKey key, DeviceSessionsServices services);
};

}  // namespace lumarex::ui
