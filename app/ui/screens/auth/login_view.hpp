#pragma once

#include <gtkmm/box.h>
#include <gtkmm/entrybuffer.h>
#include <gtkmm/label.h>

#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "ui/screens/auth/auth_form_panel.hpp"
#include "ui/screens/auth/auth_screen_frame.hpp"
#include "ui/screens/auth/auth_screen_services.hpp"
#include "ui/screens/auth/auth_screen_state.hpp"
#include "ui/widgets/base_button.hpp"

namespace lumarex::ui {

// The sign-in screen "/": e-mail and password, the ways to the e-mailed
// code, to registration and to password recovery, starting without an
// account, and a notice about the stored session (the keyring is locked, or
// the service ended the last session). Built afresh each time the route is.
class LoginView : public Gtk::Box {
 public:
  LoginView(LocaleScope& scope, AuthScreenServices services);
  ~LoginView() override;

  AuthScreenState& state() { return state_; }

 private:
  Task<void> handleSignIn();
  Task<void> retryKeyring();
  Task<void> handleOfflineStart();
  void openCodeLogin();
  void openHome();
  void openRoute(const char* name);
  void updateNotice();
  void followStoredSession();

  AuthScreenServices services_;
  AuthScreenState state_;
  // The keyring was still reading the session token of the start.
  bool readingStoredToken_ = false;
  Glib::RefPtr<Gtk::EntryBuffer> email_;
  Glib::RefPtr<Gtk::EntryBuffer> password_;
  // The notice above the fields: the locked keyring with its retry button,
  // or the e-mail of the session the service ended.
  Gtk::Box notice_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box keyringNotice_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Label keyringText_;
  BaseButton keyringRetry_;
  Gtk::Label serverEndedText_;
  AuthFormPanel form_;
  AuthScreenFrame frame_;
  // Last: the screen's requests go before anything they touch; what they
  // asked of the auth provider, it finishes.
  TaskScope tasks_;
};

}  // namespace lumarex::ui
