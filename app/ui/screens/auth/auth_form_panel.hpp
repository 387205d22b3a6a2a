#pragma once

#include <gtkmm/box.h>
#include <gtkmm/entrybuffer.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>

#include "ui/screens/auth/auth_screen_state.hpp"
#include "ui/widgets/app_logo.hpp"
#include "ui/widgets/app_text_field.hpp"
#include "ui/widgets/base_button.hpp"

namespace lumarex::ui {

// What the sign-in form's buttons do.
struct AuthFormActions {
  std::function<void()> signIn;
  std::function<void()> codeSignIn;
  std::function<void()> socialSignIn;
  std::function<void()> startWithoutAccount;
  std::function<void()> createAccount;
  std::function<void()> forgotPassword;
};

// The sign-in form, top to bottom: the logo (narrow page only), the
// heading and its subtitle, the busy bar, the notice, the e-mail and
// password fields, the error line, sign-in, sign-in with a code, the social
// sign-in when offered, start without an account, and a wrapping row with
// the ways to register and to recover the password. Enter in the e-mail
// field moves to the password; nothing submits on Enter.
class AuthFormPanel : public Gtk::Box {
 public:
  AuthFormPanel(AuthScreenState& state, Gtk::Widget* notice, Glib::RefPtr<Gtk::EntryBuffer> email,
                Glib::RefPtr<Gtk::EntryBuffer> password, AuthFormActions actions, bool socialOffered);

  void setNarrow(bool narrow);
  AppTextField& emailField() { return email_; }
  AppTextField& passwordField() { return password_; }

 private:
  AppLogo logo_;
  Gtk::Label heading_;
  Gtk::Label subtitle_;
  AppTextField email_;
  AppTextField password_;
  BaseButton signIn_;
  BaseButton codeSignIn_;
  std::unique_ptr<BaseButton> socialSignIn_;
  BaseButton startOffline_;
  Gtk::FlowBox links_;
  BaseButton createAccount_;
  BaseButton forgotPassword_;
};

// The heading and the muted subtitle of an account screen's form.
void styleAuthHeading(Gtk::Label& heading, Gtk::Label& subtitle);

// A hint under a field: small, muted, wrapping plain text.
void styleAuthHint(Gtk::Label& hint);

}  // namespace lumarex::ui
