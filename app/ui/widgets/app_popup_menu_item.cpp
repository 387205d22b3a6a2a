/*
 * Walks down the widget tree from `widget` and gives the images it meets the same pixel size.
 */
#include "ui/widgets/app_popup_menu_item.hpp"

namespace lumarex::ui {

void sizeIconsIn(Gtk::Widget& widget, int size) {
  if (auto* image = dynamic_cast<Gtk::Image*>(&widget)) image->set_pixel_size(size);
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
    for (Gtk::Widget* child : container->get_children()) sizeIconsIn(*child, size);
}

}  // namespace lumarex::ui
