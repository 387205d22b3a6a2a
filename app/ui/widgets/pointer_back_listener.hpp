#pragma once

#include <gtkmm/eventbox.h>
#include <gtkmm/gesturemultipress.h>

#include <functional>

namespace lumarex::ui {

// Turns a press of the mouse's back button anywhere over `child` into the
// screen's back action. Every event still reaches the child.
class PointerBackListener : public Gtk::EventBox {
 public:
  static constexpr guint kBackButton = 8;

  PointerBackListener(std::function<void()> onBack, Gtk::Widget& child);

 private:
  std::function<void()> onBack_;
  Glib::RefPtr<Gtk::GestureMultiPress> press_;
};

}  // namespace lumarex::ui
