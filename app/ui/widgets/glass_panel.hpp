#pragma once

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>

#include <optional>

#include "themes/color.hpp"

namespace lumarex::ui {

struct GlassPanelOptions {
  int padding = 0;
  std::optional<Color> tint;  // none: the surface at 82 %
  double blur = 18;           // kept for callers; GTK 3 draws no backdrop blur
  double radius = 4;
  std::optional<Color> border;  // none: 1 pixel in the divider colour
  double borderWidth = 1;
};

// A translucent raised panel. The content behind it is not blurred (the
// toolkit has no backdrop filter): the tint alone sets it apart.
class GlassPanel : public Gtk::Box {
 public:
  explicit GlassPanel(Gtk::Widget& child, GlassPanelOptions options = {});

 private:
  Glib::RefPtr<Gtk::CssProvider> style_;
};

}  // namespace lumarex::ui
