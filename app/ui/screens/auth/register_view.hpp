#pragma once

#include <gtkmm/box.h>
#include <gtkmm/entrybuffer.h>
#include <gtkmm/label.h>

#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "ui/screens/auth/auth_screen_frame.hpp"
#include "ui/screens/auth/auth_screen_services.hpp"
#include "ui/screens/auth/auth_screen_state.hpp"
#include "ui/widgets/app_text_field.hpp"
#include "ui/widgets/base_button.hpp"

namespace lumarex::ui {

// The registration screen "/register": name, address and password, the
// service's registration challenge earned with a proof of work off the UI
// thread, then the code screen for the mailed code. Leaving the screen
// stops a proof of work still running and sends no registration.
class RegisterView : public Gtk::Box {
 public:
  RegisterView(LocaleScope& scope, AuthScreenServices services);
  ~RegisterView() override;

  AuthScreenState& state() { return state_; }
  bool preparing() const { return preparing_; }

 private:
  Task<void> handleRegister();
  void setPreparing(bool preparing);
  void openLogin();

  AuthScreenServices services_;
  AuthScreenState state_;
  bool preparing_ = false;
  Glib::RefPtr<Gtk::EntryBuffer> name_;
  Glib::RefPtr<Gtk::EntryBuffer> email_;
  Glib::RefPtr<Gtk::EntryBuffer> password_;
  Glib::RefPtr<Gtk::EntryBuffer> confirmation_;
  Gtk::Box form_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Label heading_;
  Gtk::Label subtitle_;
  Gtk::Label preparingText_;
  AppTextField nameField_;
  AppTextField emailField_;
  AppTextField passwordField_;
  Gtk::Label passwordHint_;
  AppTextField confirmationField_;
  BaseButton create_;
  BaseButton back_;
  AuthScreenFrame frame_;
  // Last: the screen's requests go before anything they touch; what they
  // asked of the auth provider, it finishes.
  TaskScope tasks_;
};

}  // namespace lumarex::ui
