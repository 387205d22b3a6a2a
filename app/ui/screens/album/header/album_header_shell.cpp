/*
 * Wraps a header widget in a tinted glass bar and replaces that bar when the theme's colours
 * change. The header sits in a padded box that outlives each bar and moves from the old one to the
 * new. A style update only schedules the replacement, which runs later from the main loop.
 */
#include "ui/screens/album/header/album_header_shell.hpp"

#include <glibmm/main.h>

#include <cmath>

#include "ui/widgets/component_styles.hpp"
#include "ui/widgets/header_metrics.hpp"

namespace lumarex::ui {

AlbumHeaderShell::AlbumHeaderShell(Gtk::Widget& header, double horizontalPadding, double topInset)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("album-header-shell");
  set_valign(Gtk::ALIGN_START);
  const int padding = static_cast<int>(std::lround(horizontalPadding));
  const int inset = static_cast<int>(std::lround(topInset));
  padded_.set_margin_start(padding);
  padded_.set_margin_end(padding);
  padded_.set_margin_top(inset);
  padded_.pack_start(header, true, true);
  height_ = static_cast<int>(std::lround(HeaderMetrics::barHeight(HeaderMetrics::collapse()) + topInset));
  buildGlass();
}

std::vector<Color> AlbumHeaderShell::tint() {
  const Color surface = themeColor(*this, "lumarex_surface", Color(0xFFFFFFFF));
  const Color primary = themeColor(*this, "lumarex_primary", Color(0xFF3366AA));
  const Color secondary = themeColor(*this, "lumarex_secondary", Color(0xFF666666));
  return {surface.withOpacity(0.82), lerpColor(surface, primary, 0.06).withOpacity(0.78),
          lerpColor(surface, secondary, 0.06).withOpacity(0.74)};
}

void AlbumHeaderShell::buildGlass() {
  colors_ = tint();
  // A widget can have only one parent, so the padded box must leave the old bar before the new one
  // takes it. The first build has no old bar.
  if (glass_) {
    glass_->remove(padded_);
    remove(*glass_);
  }
  glass_ =
      std::make_unique<TopBarGlass>(height_, colors_, padded_, themeColor(*this, "lumarex_divider", Color(0x1F000000)));
  pack_start(*glass_, true, true);
  show_all();
}

void AlbumHeaderShell::on_style_updated() {
  Gtk::Box::on_style_updated();
  // Not in the middle of the style pass that reaches the bar itself.
  if (!glass_ || rebuild_.connected() || tint() == colors_) return;
  rebuild_ = Glib::signal_idle().connect([this] {
    buildGlass();
    // Returning false makes the idle handler run once, after which a later theme change can
    // schedule another.
    return false;
  });
}

AlbumHeaderShell::~AlbumHeaderShell() {
  // The pending handler captures this and must not run after destruction.
  rebuild_.disconnect();
}

}  // namespace lumarex::ui
