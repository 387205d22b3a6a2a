#pragma once

#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include <chrono>
#include <functional>
#include <optional>

#include "core/navigator_key.hpp"
#include "core/timers.hpp"
#include "ui/toolkit/route.hpp"

namespace lumarex {
class AuthProvider;
}

namespace lumarex::ui {

// The first page of a start that expects a signed-in session whose token the
// keyring has not given yet. The navigator begins on a plain page (the app's
// background, no form), so a keyring that answers in a moment leads to home
// without the sign-in screen showing first. The page gives way to the start
// route as soon as the read ends, or, while the keyring stays silent past
// kLockedFaceDelay, to the sign-in screen with its keyring notice (which goes
// on by itself once the token lands).
class SessionReadStart {
 public:
  // A keyring read takes some tens of milliseconds, a few hundred when the
  // keyring daemon is started for it. Longer, and it waits on something
  // (its unlock prompt, a daemon that hangs): the user then sees the locked
  // state and can try again.
  static constexpr std::chrono::milliseconds kLockedFaceDelay{1000};
  // The widget name of the plain page.
  static constexpr const char* kPageName = "session-read-page";

  struct Services {
    AuthProvider& auth;
    Timers& timers;
    NavigatorKey key;
    // The first page of the start route as the session stands now.
    std::function<std::optional<RouteConfig>()> startPage;
  };

  explicit SessionReadStart(Services services);
  ~SessionReadStart();
  SessionReadStart(const SessionReadStart&) = delete;
  SessionReadStart& operator=(const SessionReadStart&) = delete;

  // Whether a start whose first route would be the sign-in screen waits on
  // the keyring's answer: a token is expected and still being read.
  static bool waitsFor(const AuthProvider& auth);

  // The plain page the navigator starts with; from now on the read and the
  // delay are watched. Once only.
  RouteConfig page();

 private:
  void onSessionChanged();
  void giveWay();

  Services services_;
  Timer delay_;
  sigc::connection sessionChanged_;
  bool waiting_ = false;
};

}  // namespace lumarex::ui
