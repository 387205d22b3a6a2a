#pragma once

#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "ui/features/app_lock/app_lock_screen.hpp"
#include "ui/screens/auth/auth_form_viewport.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

// The picture side of the wide account screens: the backdrop covering the
// panel under a darkening gradient, and centred over it the app icon, the
// product name and the motto. Named "AuthBrandPanel".
class AuthBrandPanel : public Gtk::Box {
 public:
  explicit AuthBrandPanel(LocaleScope& scope);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Glib::RefPtr<Gdk::Pixbuf> backdrop_;
  AuthFormWidth column_;
  AppLockIcon icon_;
  Gtk::Label name_;
  Gtk::Label motto_;
};

}  // namespace lumarex::ui
