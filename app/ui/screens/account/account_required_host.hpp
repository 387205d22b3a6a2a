#pragma once

#include <gtkmm/box.h>

namespace lumarex {
class AuthProvider;
}

namespace lumarex::ui {

// The outermost account layer: follows every change of the session and
// shows its child unchanged; the screens that need an account read the
// session below it.
class AccountRequiredHost : public Gtk::Box {
 public:
  // `auth` must outlive the host.
  AccountRequiredHost(Gtk::Widget& child, AuthProvider& auth);

  // How often the session changed under it.
  int rebuilds() const { return rebuilds_; }

 private:
  void onSessionChanged();

  int rebuilds_ = 0;
};

}  // namespace lumarex::ui
