/*
 * Looks an icon up in the default theme and renders it in the widget's text colour for its current
 * state, turning both a missing icon and a load error into null.
 */
#include "ui/features/sidebar/symbolic_icon.hpp"

#include <gtkmm/icontheme.h>
#include <gtkmm/stylecontext.h>

namespace lumarex::ui {

Glib::RefPtr<Gdk::Pixbuf> loadSymbolicIcon(Gtk::Widget& widget, const std::string& name, int size) {
  const Gdk::RGBA fg = widget.get_style_context()->get_color(widget.get_state_flags());
  try {
    Gtk::IconInfo info = Gtk::IconTheme::get_default()->lookup_icon(name, size, Gtk::ICON_LOOKUP_FORCE_SIZE);
    if (!info) return {};
    bool symbolic = false;
    return info.load_symbolic(fg, fg, fg, fg, symbolic);
  } catch (const Glib::Error&) {
    return {};
  }
}

}  // namespace lumarex::ui
