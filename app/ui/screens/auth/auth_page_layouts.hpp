#pragma once

#include <gtkmm/box.h>
#include <gtkmm/grid.h>

#include "ui/screens/auth/auth_brand_panel.hpp"
#include "ui/screens/auth/auth_form_viewport.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

// The wide page of the account screens: the brand panel and the form side
// in a row of 20 equal columns split 13 : 7, the form centred at most 460
// wide on its side. The form stays its screen's.
class LoginViewLandscape : public Gtk::Grid {
 public:
  static constexpr int kFormWidth = 460;
  LoginViewLandscape(LocaleScope& scope, Gtk::Widget& form);

 private:
  AuthBrandPanel brand_;
  AuthFormViewport viewport_;
};

// The narrow page: the form alone, centred at most 520 wide.
class LoginViewPortrait : public Gtk::Box {
 public:
  static constexpr int kFormWidth = 520;
  LoginViewPortrait(LocaleScope& scope, Gtk::Widget& form);

 private:
  AuthFormViewport viewport_;
};

// Each of the other account screens has its own pair, which only wraps its
// form in the sign-in screen's pages and names the page after itself.

// The e-mailed code screen and the address check.
class LoginCodeViewLandscape : public LoginViewLandscape {
 public:
  LoginCodeViewLandscape(LocaleScope& scope, Gtk::Widget& form) : LoginViewLandscape(scope, form) {
    set_name("LoginCodeViewLandscape");
  }
};
class LoginCodeViewPortrait : public LoginViewPortrait {
 public:
  LoginCodeViewPortrait(LocaleScope& scope, Gtk::Widget& form) : LoginViewPortrait(scope, form) {
    set_name("LoginCodeViewPortrait");
  }
};

// The 2-step challenge screen.
class TwoFactorChallengeViewLandscape : public LoginViewLandscape {
 public:
  TwoFactorChallengeViewLandscape(LocaleScope& scope, Gtk::Widget& form) : LoginViewLandscape(scope, form) {
    set_name("TwoFactorChallengeViewLandscape");
  }
};
class TwoFactorChallengeViewPortrait : public LoginViewPortrait {
 public:
  TwoFactorChallengeViewPortrait(LocaleScope& scope, Gtk::Widget& form) : LoginViewPortrait(scope, form) {
    set_name("TwoFactorChallengeViewPortrait");
  }
};

// The password recovery and reset screens.
class RecoveryViewLandscape : public LoginViewLandscape {
 public:
  RecoveryViewLandscape(LocaleScope& scope, Gtk::Widget& form) : LoginViewLandscape(scope, form) {
    set_name("RecoveryViewLandscape");
  }
};
class RecoveryViewPortrait : public LoginViewPortrait {
 public:
  RecoveryViewPortrait(LocaleScope& scope, Gtk::Widget& form) : LoginViewPortrait(scope, form) {
    set_name("RecoveryViewPortrait");
  }
};

// The registration screen.
class RegisterViewLandscape : public LoginViewLandscape {
 public:
  RegisterViewLandscape(LocaleScope& scope, Gtk::Widget& form) : LoginViewLandscape(scope, form) {
    set_name("RegisterViewLandscape");
  }
};
class RegisterViewPortrait : public LoginViewPortrait {
 public:
  RegisterViewPortrait(LocaleScope& scope, Gtk::Widget& form) : LoginViewPortrait(scope, form) {
    set_name("RegisterViewPortrait");
  }
};

}  // namespace lumarex::ui
