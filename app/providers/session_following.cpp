/*
 * Turns change signals of the session and the settings into library loads, acting only when the
 * sign-in state differs from the one last seen.
 */
#include "providers/session_following.hpp"

#include "core/async.hpp"

namespace lumarex {

SessionFollowing::SessionFollowing(Services services) : services_(services) {}

SessionFollowing::~SessionFollowing() {
  sessionChanged_.disconnect();
  settingsChanged_.disconnect();
}

void SessionFollowing::start() {
  if (following_) return;
  following_ = true;
  // Taken before connecting, so the state at the start does not count as a change.
  signedIn_ = services_.session.signedIn();
  sessionChanged_ = services_.session.signal_changed().connect([this] { onChange(); });
  settingsChanged_ = services_.settings.signal_changed().connect([this] { onChange(); });
}

void SessionFollowing::onChange() {
  const bool signedIn = services_.session.signedIn();
  if (signedIn == signedIn_) return;
  // Stored before the calls below, so a settings notification they cause ends at the check above.
  signedIn_ = signedIn;
  spawn(services_.settings.setUsesAppWithoutAccount(false), "Leaving the use without an account failed");
  // Setup loads the albums itself once the user chose their folder.
  if (services_.settings.needsLibrarySetup()) return;
  if (signedIn) {
    spawn(services_.albums.load(), "Library load failed");
  } else {
    spawn(services_.albums.reload(), "Library reload failed");
  }
}

}  // namespace lumarex
