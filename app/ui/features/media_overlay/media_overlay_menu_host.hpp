#pragma once

#include <gtkmm/widget.h>

#include <functional>
#include <memory>

namespace lumarex::ui {

class AppRoot;

// The app root above `widget`, whose menu layer shows the chrome's menus;
// null while the widget is not inside one.
AppRoot* appRootAbove(Gtk::Widget& widget);

// Opens `menu` in the menu layer of the root above `anchor`, `gap` pixels
// below the anchor when it fits there, else above it, its end edge at the
// anchor's end edge, kept inside the root. `size` is the menu's size; zero
// measures it. `onClosed` runs once however it closes. False (and nothing
// opens) without a root or before the anchor is laid out.
bool openMenuAt(Gtk::Widget& anchor, std::unique_ptr<Gtk::Widget> menu, int width, int height, int gap,
                std::function<void()> onClosed);

}  // namespace lumarex::ui
