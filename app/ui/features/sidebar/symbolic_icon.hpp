#pragma once

#include <gdkmm/pixbuf.h>
#include <gtkmm/widget.h>

#include <string>

namespace lumarex::ui {

// The theme's symbolic icon `name` at `size` pixels in `widget`'s text
// colour, for parts drawn with Cairo; null when the theme lacks it.
Glib::RefPtr<Gdk::Pixbuf> loadSymbolicIcon(Gtk::Widget& widget, const std::string& name, int size);

}  // namespace lumarex::ui
