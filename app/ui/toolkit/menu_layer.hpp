#pragma once

#include <gdkmm/rectangle.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/fixed.h>

#include <functional>
#include <memory>

#include "ui/toolkit/navigator.hpp"

namespace lumarex::ui {

// The layer of open menus: one menu at a time, placed at a position of the
// root. A press outside the menu, Escape and a back request close it before
// anything else happens.
class MenuLayer : public Gtk::EventBox {
 public:
  MenuLayer();
  ~MenuLayer() override;

  void attach(Navigator& navigator) { navigator_ = &navigator; }

  // Shows `menu` with its top-left corner at (x, y) in root coordinates and
  // `width` wide (or its natural width when width <= 0). Closes an open one.
  // `onClosed` runs once when the menu closes by any path.
  void open(std::unique_ptr<Gtk::Widget> menu, int x, int y, int width, std::function<void()> onClosed = {});
  // For the next open menu only: a press outside it closes it and then
  // reaches the widget under the pointer as well.
  void setOutsidePressReachesTarget(bool reaches) { outsidePressReachesTarget_ = reaches; }
  void close();
  // Moves the open menu to (x, y) in root coordinates.
  void move(int x, int y);
  bool isOpen() const { return static_cast<bool>(menu_); }
  Gtk::Widget* menu() const { return menu_.get(); }

 protected:
  bool on_button_press_event(GdkEventButton* event) override;

 private:
  Gtk::Fixed fixed_;
  std::unique_ptr<Gtk::Widget> menu_;
  std::function<void()> onClosed_;
  Navigator* navigator_ = nullptr;
  bool outsidePressReachesTarget_ = false;
  BackInterceptor interceptor_;
};

}  // namespace lumarex::ui
