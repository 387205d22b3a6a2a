#pragma once

#include <gtkmm/box.h>

#include <optional>
#include <string>

#include "core/task.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex {
class AuthProvider;
}

namespace lumarex::ui {

// Tells the user that the service ended their session on this device, when
// it did: "Not now" closes; "Sign in" closes and leaves only the sign-in
// screen. Neither forgets the address, so the notice can be opened again
// (from the sync indicator too). Nothing when no session was ended.
Task<void> showServerSignOutDialog(NavigatorKey key, const AuthProvider& auth);

// The layer around the app's screens that shows the notice when the service
// ends the session while the app runs: once for each new address, never
// for one remembered from an earlier run.
class ServerSignOutHost : public Gtk::Box {
 public:
  // `auth` must outlive the host.
  ServerSignOutHost(Gtk::Widget& child, NavigatorKey key, AuthProvider& auth);

 private:
  void onSessionChanged();
  bool showNotice();

  NavigatorKey key_;
  AuthProvider& auth_;
  std::optional<std::string> seen_;
};

}  // namespace lumarex::ui
