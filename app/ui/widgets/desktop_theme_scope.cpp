/*
 * Packs one child to fill the box and queues a redraw on each theme change until destruction
 * disconnects the handler.
 */
#include "ui/widgets/desktop_theme_scope.hpp"

namespace lumarex::ui {

DesktopThemeScope::DesktopThemeScope(ThemeHost& theme, Gtk::Widget& child) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  pack_start(child, true, true);
  child.show();
  changed_ = theme.signal_changed().connect([this] { queue_draw(); });
}

DesktopThemeScope::~DesktopThemeScope() {
  changed_.disconnect();
}

}  // namespace lumarex::ui
