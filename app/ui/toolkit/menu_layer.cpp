#include "ui/toolkit/menu_layer.hpp"

#include <glibmm/main.h>
#include <gtk/gtk.h>

#include "engine/glib_handles.hpp"
#include "themes/theme_css.hpp"

namespace lumarex::ui {

MenuLayer::MenuLayer() {
  set_name("menu-layer");
  set_visible_window(true);
  set_above_child(false);
  add_events(Gdk::BUTTON_PRESS_MASK);
  // Transparent: draws nothing of its own.
  set_app_paintable(true);
  signal_draw().connect([](const Cairo::RefPtr<Cairo::Context>&) { return false; }, false);
  add(fixed_);
  fixed_.show();
  set_no_show_all(true);
}

MenuLayer::~MenuLayer() {
  interceptor_.reset();
  if (menu_) fixed_.remove(*menu_);
}

void MenuLayer::open(std::unique_ptr<Gtk::Widget> menu, int x, int y, int width, std::function<void()> onClosed) {
  const bool reach = outsidePressReachesTarget_;
  close();
  outsidePressReachesTarget_ = reach;
  menu_ = std::move(menu);
  onClosed_ = std::move(onClosed);
  menu_->get_style_context()->add_class(css_class::menu);
  if (width > 0) menu_->set_size_request(width, -1);
  fixed_.put(*menu_, x, y);
  menu_->show();
  show();
  if (navigator_ != nullptr) {
    interceptor_ = navigator_->addBackInterceptor([this] {
      if (!isOpen()) return false;
      close();
      return true;
    });
  }
  menu_->child_focus(Gtk::DIR_TAB_FORWARD);
}

void MenuLayer::move(int x, int y) {
  if (menu_) fixed_.move(*menu_, x, y);
}

void MenuLayer::close() {
  outsidePressReachesTarget_ = false;
  if (!menu_) return;
  interceptor_.reset();
  auto menu = std::move(menu_);
  fixed_.remove(*menu);
  hide();
  auto onClosed = std::move(onClosed_);
  onClosed_ = {};
  // The menu may be closing from one of its own handlers: let it go later.
  auto* released = menu.release();
  Glib::signal_idle().connect_once([released] { delete released; });
  if (onClosed) onClosed();
}

namespace {

// The deepest visible window under (x, y) of `window`, top-most first, with
// the point in its coordinates.
GdkWindow* windowAt(GdkWindow* window, double x, double y, double& outX, double& outY, GdkWindow* skip) {
  glib::List children(gdk_window_get_children(window));
  GdkWindow* found = nullptr;
  for (GList* l = children.get(); l != nullptr && found == nullptr; l = l->next) {
    auto* child = static_cast<GdkWindow*>(l->data);
    if (child == skip || !gdk_window_is_visible(child) || gdk_window_get_pass_through(child)) continue;
    int cx = 0, cy = 0;
    gdk_window_get_position(child, &cx, &cy);
    const double lx = x - cx, ly = y - cy;
    if (lx < 0 || ly < 0 || lx >= gdk_window_get_width(child) || ly >= gdk_window_get_height(child)) continue;
    found = windowAt(child, lx, ly, outX, outY, skip);
  }
  if (found != nullptr) return found;
  outX = x;
  outY = y;
  return window;
}

}  // namespace

bool MenuLayer::on_button_press_event(GdkEventButton* event) {
  // Presses on the menu's own widgets are theirs; only the outside reaches here.
  const bool reach = outsidePressReachesTarget_;
  close();
  if (!reach || event->window == nullptr) return true;
  // The layer is hidden now: hand the press to what lies under it.
  GdkWindow* toplevel = gdk_window_get_toplevel(event->window);
  int ox = 0, oy = 0;
  gdk_window_get_origin(toplevel, &ox, &oy);
  double x = 0, y = 0;
  // The layer's own window in the root's overlay stays behind; pass over it.
  Glib::RefPtr<Gdk::Window> holder = get_parent_window();
  GdkWindow* target =
      windowAt(toplevel, event->x_root - ox, event->y_root - oy, x, y, holder ? holder->gobj() : nullptr);
  if (target == nullptr || target == event->window) return true;
  glib::Owned<GdkEvent, gdk_event_free> copy(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
  // The copy owns a reference to its window, which moves to the target.
  g_object_unref(copy->button.window);
  copy->button.window = GDK_WINDOW(g_object_ref(target));
  copy->button.x = x;
  copy->button.y = y;
  gtk_main_do_event(copy.get());
  return true;
}

}  // namespace lumarex::ui
