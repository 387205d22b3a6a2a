#include "ui/screens/auth/auth_form_viewport.hpp"

#include <gtkmm/viewport.h>

#include <algorithm>

namespace lumarex::ui {

namespace {
constexpr int kPageMargin = 24;
}

AuthFormWidth::AuthFormWidth(int maxWidth, int spacing)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, spacing), maxWidth_(maxWidth) {
  set_halign(Gtk::ALIGN_CENTER);
}

void AuthFormWidth::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  minimum = std::min(minimum, maxWidth_);
  natural = std::max(minimum, maxWidth_);
}

AuthFormViewport::AuthFormViewport(Gtk::Widget& form, int maxWidth) : form_(form), column_(maxWidth) {
  set_name("AuthFormViewport");
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  set_shadow_type(Gtk::SHADOW_NONE);
  set_hexpand(true);
  set_vexpand(true);
  // The viewport gives the column at least its own height; centred in it,
  // a short form sits in the middle of the page.
  column_.set_valign(Gtk::ALIGN_CENTER);
  column_.set_hexpand(true);
  column_.set_vexpand(true);
  column_.set_margin_start(kPageMargin);
  column_.set_margin_end(kPageMargin);
  column_.set_margin_top(kPageMargin);
  column_.set_margin_bottom(kPageMargin);
  column_.pack_start(form_, false, false);
  add(column_);
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(get_child())) viewport->set_shadow_type(Gtk::SHADOW_NONE);
  show_all();
}

AuthFormViewport::~AuthFormViewport() {
  // The form belongs to its screen and moves between layouts.
  column_.remove(form_);
}

}  // namespace lumarex::ui
