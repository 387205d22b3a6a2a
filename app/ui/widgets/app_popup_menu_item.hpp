#pragma once

#include <gtkmm/container.h>
#include <gtkmm/image.h>
#include <gtkmm/menuitem.h>

#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

// Sets every icon inside `widget` to 16 pixels.
void sizeIconsIn(Gtk::Widget& widget, int size = 16);

// An entry of a popup menu carrying a value of type T.
template <typename T>
class AppPopupMenuItem : public Gtk::MenuItem {
 public:
  AppPopupMenuItem(T value, Gtk::Widget& child, bool enabled = true) : value_(std::move(value)) {
    ensureComponentStyles();
    get_style_context()->add_class(component_class::popupMenuItem);
    add(child);
    sizeIconsIn(child);
    child.show();
    set_sensitive(enabled);
  }
  const T& value() const { return value_; }

 private:
  T value_;
};

}  // namespace lumarex::ui
