#pragma once

#include <gtkmm/box.h>
#include <sigc++/sigc++.h>

#include "ui/toolkit/theme_host.hpp"

namespace lumarex::ui {

// Placed around the window chrome host: adds nothing, and redraws what it
// holds whenever the theme changes.
class DesktopThemeScope : public Gtk::Box {
 public:
  DesktopThemeScope(ThemeHost& theme, Gtk::Widget& child);
  ~DesktopThemeScope() override;

 private:
  sigc::connection changed_;
};

}  // namespace lumarex::ui
