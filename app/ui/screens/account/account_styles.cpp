/*
 * Holds the CSS for the account page's pieces and installs it on request. The selectors repeat the
 * class names from the header as plain text, so renaming a class means changing both places.
 * Widgets call the function in their constructors, whichever is built first.
 */
#include "ui/screens/account/account_styles.hpp"

#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

namespace {

// The tertiary role is not part of the theme's sheet: the nearly-full
// accent falls back on the secondary colour, as the bar does.
constexpr const char* kSheet = R"css(
.lumarex-account-panel {
  background-color: alpha(@lumarex_surface, 0.72); border: 1px solid @lumarex_divider; border-radius: 16px;
}
.lumarex-account-padded { padding: 18px; }
.lumarex-account-badge {
  background-color: alpha(@lumarex_primary, 0.14); color: @lumarex_primary; border-radius: 10px;
  min-width: 36px; min-height: 36px; padding: 0 8px;
}
.lumarex-account-badge.lumarex-account-destructive { background-color: alpha(@lumarex_error, 0.14); color: @lumarex_error; }
button.lumarex-account-tile {
  background-color: transparent; background-image: none; border: none; box-shadow: none; border-radius: 0;
  padding: 12px 16px; color: @lumarex_on_surface;
}
button.lumarex-account-tile:hover { background-color: alpha(@lumarex_on_surface, 0.05); }
button.lumarex-account-tile:active { background-color: alpha(@lumarex_on_surface, 0.10); }
button.lumarex-account-tile:disabled { opacity: 0.45; }
.lumarex-account-tile-title { font-weight: 600; }
.lumarex-account-tile-title.lumarex-account-destructive { color: @lumarex_error; }
.lumarex-account-nearly-full { color: @lumarex_secondary; }
.lumarex-account-full { color: @lumarex_error; }
.lumarex-account-divider { background-color: @lumarex_divider; min-width: 1px; min-height: 1px; }
)css";

}  // namespace

// Cheap to call again: after the first success it returns at once. The flag takes the result of
// adding the sheet, so a failed attempt is repeated on the next call instead of being remembered
// as done.
void ensureAccountStyles() {
  static bool added = false;
  if (added) return;
  ensureComponentStyles();
  added = addScreenStyleSheet(kSheet);
}

}  // namespace lumarex::ui
