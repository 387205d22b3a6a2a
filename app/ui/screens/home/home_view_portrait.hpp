#pragma once

#include <gtkmm/eventbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>

#include <functional>

#include "ui/screens/home/home_content_area.hpp"

namespace lumarex::ui {

// The narrow home layout: the content area with the top bar over it, and
// the sidebar as a drawer that slides in from the left over a scrim.
class HomeViewPortrait : public Gtk::Overlay {
 public:
  static constexpr int kDrawerWidth = 304;

  HomeViewPortrait();

  // Puts the widgets in place (each may be null); widgets stay their
  // owner's. On-this-day (`fullWindowContent`) shows the content alone.
  void update(Gtk::Widget* drawerSidebar, Gtk::Widget* content, Gtk::Widget* topBar, bool fullWindowContent);

  void openDrawer();
  void closeDrawer();
  bool drawerOpen() const { return drawer_.get_reveal_child(); }
  HomeContentArea& contentArea() { return area_; }
  Gtk::Revealer& drawer() { return drawer_; }

 private:
  HomeContentArea area_;
  Gtk::EventBox scrim_;
  Gtk::Revealer drawer_;
  Gtk::Widget* sidebar_ = nullptr;
};

}  // namespace lumarex::ui
