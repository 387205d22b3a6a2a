#pragma once

#include <gtkmm/box.h>
#include <gtkmm/entrybuffer.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>

#include <memory>

#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "core/timers.hpp"
#include "ui/screens/auth/auth_screen_frame.hpp"
#include "ui/screens/auth/auth_screen_services.hpp"
#include "ui/screens/auth/auth_screen_state.hpp"
#include "ui/widgets/app_text_field.hpp"
#include "ui/widgets/base_button.hpp"

namespace lumarex::ui {

// The address check "/verify-email" for a signed-in account whose address
// is not confirmed yet: a mailed code (with a wait of a minute before the
// next), the code, or signing out. After its first frame the screen reloads
// the user and follows the session from then on: a confirmed address goes
// on into the app, a session that ended goes to the sign-in screen. Once the
// session has taken the user elsewhere, the screen's own buttons navigate no
// more.
class VerifyEmailView : public Gtk::Box {
 public:
  static constexpr int kResendWaitSeconds = 60;

  VerifyEmailView(LocaleScope& scope, AuthScreenServices services);
  ~VerifyEmailView() override;

  AuthScreenState& state() { return state_; }
  int secondsLeft() const { return secondsLeft_; }
  bool started() const { return started_; }

 private:
  void start();
  Task<void> checkSession();
  void handleAuthChanged();
  Task<void> handleSendCode();
  void startCooldown();
  void countDown();
  Task<void> handleConfirm();
  Task<void> handleLogout();
  void refresh();

  AuthScreenServices services_;
  AuthScreenState state_;
  // Used when the services bring no timers.
  std::unique_ptr<Timers> ownTimers_;
  Timers& timers_;
  Timer resendTimer_;
  int secondsLeft_ = 0;
  bool started_ = false;
  // The session listener took the user elsewhere.
  bool left_ = false;
  sigc::connection listening_;
  Glib::RefPtr<Gtk::EntryBuffer> code_;
  Gtk::Box form_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Label heading_;
  Gtk::Label account_;
  Gtk::Label intro_;
  BaseButton send_;
  AppTextField codeField_;
  BaseButton confirm_;
  BaseButton logout_;
  AuthScreenFrame frame_;
  // Last: the screen's requests go before anything they touch; what they
  // asked of the auth provider, it finishes.
  TaskScope tasks_;
};

}  // namespace lumarex::ui
