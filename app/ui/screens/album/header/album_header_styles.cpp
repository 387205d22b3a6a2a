/*
 * Supplies the CSS rules for the album headers and their menus and installs them on request.
 * Widgets opt in by adding the class names declared in the header, which have to match the
 * selectors in the sheet. The menu builder and both header constructors call the install function,
 * and once the sheet is in, a further call costs one flag test.
 */
#include "ui/screens/album/header/album_header_styles.hpp"

#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

namespace {

// The title rule names both the row and the title class, so it outranks the plain disabled row
// rule and a section title shows in the muted colour instead of at 0.38 alpha.
constexpr const char* kSheet = R"css(
button.lumarex-album-header-action { min-width: 28px; min-height: 28px; padding: 0; margin: 0; border: none; }
button.lumarex-album-header-action:disabled { background-color: transparent; background-image: none; opacity: 1; }
button.lumarex-album-header-action:disabled image { color: @lumarex_on_surface; }
.lumarex-album-menu {
  background-color: mix(@lumarex_surface, @lumarex_primary, 0.08);
  border: 1px solid @lumarex_divider; border-radius: 4px; padding: 4px 0;
  box-shadow: 0 8px 24px alpha(black, 0.2);
}
button.lumarex-album-menu-row {
  min-height: 48px; padding: 0 16px; border-radius: 0; border: none;
  background-color: transparent; background-image: none; box-shadow: none; color: @lumarex_on_surface;
}
button.lumarex-album-menu-row:hover, button.lumarex-album-menu-row:focus {
  background-image: image(alpha(@lumarex_on_surface, 0.08));
}
button.lumarex-album-menu-row:disabled label { color: alpha(@lumarex_on_surface, 0.38); }
button.lumarex-album-menu-row.lumarex-album-menu-title:disabled label { color: @lumarex_muted; }
.lumarex-album-summary { color: @lumarex_muted; }
.lumarex-album-title { font-weight: 600; font-size: 15px; }
)css";

}  // namespace

void ensureAlbumHeaderStyles() {
  static bool installed = false;
  // A false result leaves the flag unset, so the next header or menu built tries again.
  if (!installed) installed = addScreenStyleSheet(kSheet);
}

}  // namespace lumarex::ui
