#include "ui/toolkit/menu_layer.hpp"

#include <glibmm/main.h>

#include "defines/themes/theme_css.hpp"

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
  close();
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

void MenuLayer::close() {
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

bool MenuLayer::on_button_press_event(GdkEventButton*) {
  // Presses on the menu's own widgets are theirs; only the outside reaches here.
  close();
  return true;
}

}  // namespace lumarex::ui
