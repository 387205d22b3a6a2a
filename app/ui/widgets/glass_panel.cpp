/*
 * Wraps one child in a box whose look is built as CSS from the options. The class name is the same
 * for each panel, but the rule sits in a provider added to this widget's own style context, so
 * panels with different options do not restyle each other.
 */
#include "ui/widgets/glass_panel.hpp"

#include <gtkmm/stylecontext.h>

#include "themes/css_number.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

GlassPanel::GlassPanel(Gtk::Widget& child, GlassPanelOptions options) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  ensureComponentStyles();
  get_style_context()->add_class("lumarex-glass-panel");
  const std::string tint = options.tint ? cssColor(*options.tint) : "alpha(@lumarex_surface, 0.82)";
  const std::string border = options.border ? cssColor(*options.border) : "@lumarex_divider";
  const std::string css =
      ".lumarex-glass-panel { background-color: " + tint + "; border: " + cssNumber(options.borderWidth) + "px solid " +
      border + "; border-radius: " + cssNumber(options.radius) + "px; padding: " + cssNumber(options.padding) +
      "px; box-shadow: 0 18px 30px alpha(black, 0.12); }";
  style_ = Gtk::CssProvider::create();
  style_->load_from_data(css);
  // Ranks above providers at plain application priority, so these values win where both set the
  // same property.
  get_style_context()->add_provider(style_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
  pack_start(child, true, true);
  child.show();
}

}  // namespace lumarex::ui
