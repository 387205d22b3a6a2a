/*
 * Returns a function that looks up the window at each call, not when it is made, and gives null
 * without a navigator or when its toplevel is not a window.
 */
#include "ui/widgets/desktop/dialog_parent.hpp"

#include <gtkmm/window.h>

#include "ui/toolkit/app_root.hpp"

namespace lumarex::ui {

std::function<GtkWindow*()> dialogParentOf(NavigatorKey key) {
  return [key]() -> GtkWindow* {
    Navigator* navigator = key.navigator();
    if (navigator == nullptr) return nullptr;
    auto* window = dynamic_cast<Gtk::Window*>(navigator->root().get_toplevel());
    return window != nullptr ? window->gobj() : nullptr;
  };
}

}  // namespace lumarex::ui
