#pragma once

#include <sigc++/sigc++.h>

#include "providers/albums/albums_provider.hpp"
#include "providers/neighbours/signed_in_facts.hpp"
#include "providers/settings_provider.hpp"

namespace lumarex {

// The library following the sign-in state once the first frame is up: a
// sign-in loads the albums, a sign-out reloads them, and either one ends the
// use of the app without an account. Nothing of it happens while first-run
// setup has still to choose the albums folder. Stops following when it goes.
class SessionFollowing {
 public:
  struct Services {
    SignedInFacts& session;
    SettingsProvider& settings;
    AlbumsProvider& albums;
  };

  explicit SessionFollowing(Services services);
  ~SessionFollowing();
  SessionFollowing(const SessionFollowing&) = delete;
  SessionFollowing& operator=(const SessionFollowing&) = delete;

  // Records the present state and starts listening; once only.
  void start();
  bool following() const { return following_; }

 private:
  void onChange();

  Services services_;
  bool following_ = false;
  bool signedIn_ = false;
  sigc::connection sessionChanged_;
  sigc::connection settingsChanged_;
};

}  // namespace lumarex
