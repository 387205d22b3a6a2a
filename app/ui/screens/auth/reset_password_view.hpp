#pragma once

#include <gtkmm/box.h>
#include <gtkmm/entrybuffer.h>
#include <gtkmm/label.h>

#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "screen_logic/routes/app_routes.hpp"
#include "ui/screens/auth/auth_screen_frame.hpp"
#include "ui/screens/auth/auth_screen_services.hpp"
#include "ui/screens/auth/auth_screen_state.hpp"
#include "ui/widgets/app_text_field.hpp"
#include "ui/widgets/base_button.hpp"

namespace lumarex::ui {

// Where a password-reset link leads, "/reset-password": a new password for
// the link's address with the link's token, and a 2-step code once the
// service asks for one. The token and the address live in this screen only:
// never stored, logged or put in the window's title; leaving drops them.
class ResetPasswordView : public Gtk::Box {
 public:
  ResetPasswordView(LocaleScope& scope, AuthScreenServices services, PasswordResetLink link);
  ~ResetPasswordView() override;

  AuthScreenState& state() { return state_; }
  bool needsCode() const { return needsCode_; }

 private:
  Task<void> handleReset();
  void openLogin();

  AuthScreenServices services_;
  AuthScreenState state_;
  PasswordResetLink link_;
  // Raised only by the service's answer; never lowered.
  bool needsCode_ = false;
  Glib::RefPtr<Gtk::EntryBuffer> password_;
  Glib::RefPtr<Gtk::EntryBuffer> confirmation_;
  Glib::RefPtr<Gtk::EntryBuffer> code_;
  Gtk::Box form_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Label heading_;
  Gtk::Label subtitle_;
  AppTextField passwordField_;
  Gtk::Label passwordHint_;
  AppTextField confirmationField_;
  Gtk::Box codeBox_{Gtk::ORIENTATION_VERTICAL, 4};
  AppTextField codeField_;
  Gtk::Label codeHint_;
  BaseButton reset_;
  BaseButton back_;
  AuthScreenFrame frame_;
  // Last: the screen's requests go before anything they touch; what they
  // asked of the auth provider, it finishes.
  TaskScope tasks_;
};

}  // namespace lumarex::ui
