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

// The forgotten-password screen "/recovery": asks the service to mail
// reset instructions to an address. Whatever the service found, the screen
// says the same, so it never tells whether an account exists.
class RecoveryView : public Gtk::Box {
 public:
  RecoveryView(LocaleScope& scope, AuthScreenServices services);
  ~RecoveryView() override;

  AuthScreenState& state() { return state_; }

 private:
  Task<void> handleRecovery();
  void openLogin();

  AuthScreenServices services_;
  AuthScreenState state_;
  Glib::RefPtr<Gtk::EntryBuffer> email_;
  Gtk::Box form_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Label heading_;
  Gtk::Label subtitle_;
  AppTextField emailField_;
  BaseButton send_;
  BaseButton back_;
  AuthScreenFrame frame_;
  // Last: the screen's requests go before anything they touch; what they
  // asked of the auth provider, it finishes.
  TaskScope tasks_;
};

}  // namespace lumarex::ui
