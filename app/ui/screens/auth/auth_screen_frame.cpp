#include "ui/screens/auth/auth_screen_frame.hpp"

#include <glibmm/main.h>
#include <gtkmm/window.h>

#include "themes/theme_css.hpp"

namespace lumarex::ui {

AuthScreenFrame::AuthScreenFrame(LocaleScope& scope, Gtk::Widget& form, AuthPagePair pages)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      scope_(scope),
      form_(form),
      pages_(std::move(pages)),
      slot_(Gtk::ORIENTATION_VERTICAL),
      screen_(false, slot_) {
  set_name("AuthScreenFrame");
  get_style_context()->add_class(css_class::page);
  slot_.set_hexpand(true);
  slot_.set_vexpand(true);
  // Not in a window yet: built wide, corrected at the first allocation.
  place(true);
  pack_start(screen_, true, true);
  show_all();
}

AuthScreenFrame::~AuthScreenFrame() {
  settle_.disconnect();
  if (page_) slot_.remove(*page_);
  page_.reset();
}

std::optional<int> AuthScreenFrame::windowWidth() const {
  const auto* toplevel = dynamic_cast<const Gtk::Window*>(get_toplevel());
  if (toplevel == nullptr || !toplevel->get_realized()) return std::nullopt;
  const int width = toplevel->get_allocated_width();
  if (width <= 1) return std::nullopt;
  return width;
}

void AuthScreenFrame::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  // Swapping pages inside an allocation would lay out widgets that were
  // never measured: the swap waits for the end of this frame's layout.
  if (authPageIsWide(windowWidth()) != wide() && !settle_.connected()) {
    settle_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &AuthScreenFrame::settle), Glib::PRIORITY_HIGH_IDLE);
  }
}

bool AuthScreenFrame::settle() {
  const bool wide = authPageIsWide(windowWidth());
  if (wide != this->wide()) {
    place(wide);
    pageChanged_.emit(!wide);
  }
  return false;
}

void AuthScreenFrame::place(bool wide) {
  if (page_) slot_.remove(*page_);
  page_.reset();  // lets go of the form
  page_ = wide ? pages_.wide(scope_, form_) : pages_.narrow(scope_, form_);
  slot_.pack_start(*page_, true, true);
  page_->show();
  wide_ = wide;
}

}  // namespace lumarex::ui
