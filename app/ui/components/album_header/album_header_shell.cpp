/*
 * Wraps an album header in a bar of tinted glass. The header goes into padded_, which carries the
 * side padding and the top inset as margins, and padded_ becomes the content of the TopBarGlass
 * that fills this box. Sizes and colours are worked out once, in the constructor.
 */
#include "ui/components/album_header/album_header_shell.hpp"

#include <cmath>

#include "ui/components/component_styles.hpp"
#include "ui/components/header_metrics.hpp"

namespace lumarex::ui {

AlbumHeaderShell::AlbumHeaderShell(Gtk::Widget& header, double horizontalPadding, double topInset)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("album-header-shell");
  set_valign(Gtk::ALIGN_START);
  // GTK margins are whole pixels, so fractions are rounded: 12.5 becomes 13.
  const int padding = static_cast<int>(std::lround(horizontalPadding));
  const int inset = static_cast<int>(std::lround(topInset));
  padded_.set_margin_start(padding);
  padded_.set_margin_end(padding);
  padded_.set_margin_top(inset);
  padded_.pack_start(header, true, true);
  // The theme is read once the bar is in a window; until then the
  // neutral fallbacks.
  const Color surface = themeColor(*this, "lumarex_surface", Color(0xFFFFFFFF));
  const Color primary = themeColor(*this, "lumarex_primary", Color(0xFF3366AA));
  const Color secondary = themeColor(*this, "lumarex_secondary", Color(0xFF666666));
  // The inset is added to the bar height because it is also the top margin inside the glass;
  // otherwise the header would lose that much room.
  const int height = static_cast<int>(std::lround(HeaderMetrics::barHeight(HeaderMetrics::collapse()) + topInset));
  glass_ = std::make_unique<TopBarGlass>(
      height,
      std::vector<Color>{surface.withOpacity(0.82), lerpColor(surface, primary, 0.06).withOpacity(0.78),
                         lerpColor(surface, secondary, 0.06).withOpacity(0.74)},
      padded_, themeColor(*this, "lumarex_divider", Color(0x1F000000)));
  pack_start(*glass_, true, true);
  show_all();
}

AlbumHeaderShell::~AlbumHeaderShell() = default;

}  // namespace lumarex::ui
