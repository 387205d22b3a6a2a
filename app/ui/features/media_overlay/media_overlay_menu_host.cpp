/*
 * Finds the app root by walking up the widget tree and places a menu beside its anchor in the
 * root's menu layer, opening it at the origin first and moving it once its size is known.
 */
#include "ui/features/media_overlay/media_overlay_menu_host.hpp"

#include <algorithm>

#include "ui/toolkit/app_root.hpp"

namespace lumarex::ui {

AppRoot* appRootAbove(Gtk::Widget& widget) {
  for (Gtk::Widget* w = widget.get_parent(); w != nullptr; w = w->get_parent())
    if (auto* root = dynamic_cast<AppRoot*>(w)) return root;
  return nullptr;
}

bool openMenuAt(Gtk::Widget& anchor, std::unique_ptr<Gtk::Widget> menu, int width, int height, int gap,
                std::function<void()> onClosed) {
  AppRoot* root = appRootAbove(anchor);
  if (root == nullptr || !anchor.get_mapped()) return false;
  int ax = 0, ay = 0;
  if (!anchor.translate_coordinates(*root, 0, 0, ax, ay)) return false;
  const int rootW = root->get_allocated_width();
  const int rootH = root->get_allocated_height();
  menu->show_all();
  // Taken before the pointer is moved away, as the widget is still measured and sized afterwards.
  Gtk::Widget& shown = *menu;
  root->menus().setOutsidePressReachesTarget(false);
  root->menus().open(std::move(menu), 0, 0, width, std::move(onClosed));
  if (width <= 0 || height <= 0) {
    int minW = 0, natW = 0, minH = 0, natH = 0;
    shown.get_preferred_width(minW, natW);
    if (width <= 0) width = natW;
    shown.get_preferred_height_for_width(width, minH, natH);
    if (height <= 0) height = natH;
  }
  shown.set_size_request(width, height);
  const int below = ay + anchor.get_allocated_height() + gap;
  // With the anchor at 700, 40 high, a gap of 8 and a menu 200 high in a root of 800, below would
  // end at 948, so the menu goes to 492.
  const int y = below + height <= rootH ? below : std::max(0, ay - gap - height);
  const int x = std::clamp(ax + anchor.get_allocated_width() - width, 0, std::max(0, rootW - width));
  root->menus().move(x, y);
  return true;
}

}  // namespace lumarex::ui
