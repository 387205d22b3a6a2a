#pragma once

#include <gtkmm/box.h>
#include <gtkmm/entrybuffer.h>
#include <gtkmm/label.h>

#include <optional>
#include <string>

#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "ui/screens/auth/auth_screen_frame.hpp"
#include "ui/screens/auth/auth_screen_services.hpp"
#include "ui/screens/auth/auth_screen_state.hpp"
#include "ui/widgets/app_text_field.hpp"
#include "ui/widgets/base_button.hpp"

namespace lumarex::ui {

// Why the code screen is open: signing in with a code it asks for, finishing
// a registration with the code the registration mailed, or confirming the
// address after a correct password.
enum class LoginCodeMode { signIn, registration, afterPassword };

// The arguments of the route "/login/code".
struct LoginCodeArguments {
  std::string email;
  LoginCodeMode mode = LoginCodeMode::signIn;

  bool operator==(const LoginCodeArguments&) const = default;
};

// The e-mailed code screen "/login/code". Opened without arguments it signs
// in with a code it asks for; with arguments the code went out already and
// its field shows at once. The mode is read once and kept.
class LoginCodeView : public Gtk::Box {
 public:
  LoginCodeView(LocaleScope& scope, AuthScreenServices services, std::optional<LoginCodeArguments> arguments);
  ~LoginCodeView() override;

  LoginCodeMode mode() const { return mode_; }
  bool codeSent() const { return codeSent_; }
  AuthScreenState& state() { return state_; }

 private:
  void handlePrimaryAction();
  Task<void> handleSendCode();
  Task<void> handleValidateCode();
  void openLogin();
  // Applies what depends on the mode and on whether a code was sent.
  void refresh();
  std::string primaryKey() const;
  std::string subtitleText() const;

  AuthScreenServices services_;
  AuthScreenState state_;
  LoginCodeMode mode_ = LoginCodeMode::signIn;
  bool codeSent_ = false;
  Glib::RefPtr<Gtk::EntryBuffer> email_;
  Glib::RefPtr<Gtk::EntryBuffer> code_;
  Gtk::Box form_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Label heading_;
  Gtk::Label subtitle_;
  AppTextField emailField_;
  AppTextField codeField_;
  BaseButton primary_;
  BaseButton resend_;
  BaseButton back_;
  AuthScreenFrame frame_;
  // Last: the screen's requests go before anything they touch; what they
  // asked of the auth provider, it finishes.
  TaskScope tasks_;
};

}  // namespace lumarex::ui
