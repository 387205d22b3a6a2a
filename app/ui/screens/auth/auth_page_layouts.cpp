/*
 * Places the caller's form in a scrolling viewport, beside the brand panel on the wide page and
 * alone on the narrow one.
 */
#include "ui/screens/auth/auth_page_layouts.hpp"

namespace lumarex::ui {

namespace {
constexpr int kColumns = 20;
constexpr int kBrandColumns = 13;
}  // namespace

LoginViewLandscape::LoginViewLandscape(LocaleScope& scope, Gtk::Widget& form)
    : brand_(scope), viewport_(form, kFormWidth) {
  set_name("LoginViewLandscape");
  set_column_homogeneous(true);
  set_hexpand(true);
  set_vexpand(true);
  // Equal columns make the spans exact shares: 1000 pixels split into 650 for the brand and 350
  // for the form.
  attach(brand_, 0, 0, kBrandColumns, 1);
  attach(viewport_, kBrandColumns, 0, kColumns - kBrandColumns, 1);
  show_all();
}

LoginViewPortrait::LoginViewPortrait(LocaleScope& /*scope*/, Gtk::Widget& form)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), viewport_(form, kFormWidth) {
  set_name("LoginViewPortrait");
  set_hexpand(true);
  set_vexpand(true);
  pack_start(viewport_, true, true);
  show_all();
}

}  // namespace lumarex::ui
