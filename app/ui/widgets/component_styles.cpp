/*
 * Installs the shared components' style sheet and reads the theme's colours back through GTK's
 * styling. The sheet refers to theme colours by name, and the lookups resolve such names through a
 * widget's style context, so both follow the theme in force. ensureComponentStyles() may be called
 * repeatedly, while addScreenStyleSheet() adds another provider on each successful call.
 */
#include "ui/widgets/component_styles.hpp"

#include <gdkmm/screen.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>

namespace lumarex::ui {

namespace {

// Above the theme's own sheet so that the components' rules win over its
// generic ones; every colour is one the theme defines.
constexpr const char* kSheet = R"css(
button.lumarex-base-button { min-height: 26px; padding: 0 12px; }  /* 28 with the 1-pixel border */
button.lumarex-base-button label { font-weight: 600; }
.lumarex-error-text { color: @lumarex_error; }

.lumarex-option-card, button.lumarex-option-card {
  padding: 12px; border-radius: 4px; border: 1px solid @lumarex_divider;
  background-image: none; box-shadow: none;
  background-color: alpha(@lumarex_surface_highest, 0.32);
}
button.lumarex-option-card.lumarex-selected {
  background-color: alpha(@lumarex_primary, 0.12); border-color: alpha(@lumarex_primary, 0.6);
}
button.lumarex-option-card:hover { background-image: none; }
.lumarex-option-card .lumarex-option-title { font-weight: 600; color: @lumarex_on_surface; }
.lumarex-option-card .lumarex-option-subtitle { color: @lumarex_on_surface; }

.lumarex-popup-menu-item { min-height: 28px; }

button.lumarex-dropdown-field {
  min-height: 32px; padding: 0 6px 0 10px; border-radius: 4px;
  background-image: none; box-shadow: none; outline-width: 0;
  background-color: @lumarex_fill; border: 1px solid @lumarex_outline; color: @lumarex_on_surface;
}
button.lumarex-dropdown-field:hover { border-color: mix(@lumarex_outline, @lumarex_muted, 0.35); background-image: none; }
button.lumarex-dropdown-field.lumarex-dropdown-open { border-color: @lumarex_primary; }
button.lumarex-dropdown-field.lumarex-keyboard-focus { border: 2px solid @lumarex_primary; }
button.lumarex-dropdown-field:disabled { opacity: 0.5; }

.lumarex-dropdown-menu {
  background-color: mix(@lumarex_surface, @lumarex_primary, 0.08);
  border: 1px solid @lumarex_divider; border-radius: 4px; padding: 0;
  box-shadow: 0 8px 24px alpha(black, 0.2);
}
button.lumarex-dropdown-entry {
  min-height: 20px; padding: 4px 12px; border-radius: 0; border: none;  /* at least 28 in all */
  background-color: transparent; background-image: none; color: @lumarex_on_surface; font-weight: 400;
}
button.lumarex-dropdown-entry:hover, button.lumarex-dropdown-entry:focus { background-image: image(alpha(@lumarex_on_surface, 0.08)); }
button.lumarex-dropdown-entry.lumarex-selected { background-color: alpha(@lumarex_primary, 0.10); color: @lumarex_primary; }
button.lumarex-dropdown-entry.lumarex-selected label { font-weight: 600; }

.lumarex-base-dialog {
  background-color: mix(@lumarex_surface, @lumarex_primary, 0.08);
  border: 1px solid @lumarex_divider; border-radius: 4px; padding: 16px;
  box-shadow: 0 16px 40px alpha(black, 0.28);
}
.lumarex-base-dialog .lumarex-dialog-title { font-weight: 600; }
)css";

}  // namespace

bool addScreenStyleSheet(const char* sheet) {
  auto screen = Gdk::Screen::get_default();
  if (!screen) return false;
  auto provider = Gtk::CssProvider::create();
  // Parsed before it is attached, so a sheet that makes this throw is not added to the screen.
  provider->load_from_data(sheet);
  // One above the application priority (601 against 600), so these rules win there, yet a user's
  // own sheet at 800 still wins over them. The screen keeps its own reference to the provider, so
  // the local one may go.
  Gtk::StyleContext::add_provider_for_screen(screen, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  return true;
}

void ensureComponentStyles() {
  static bool installed = false;
  // Set only on success: a call made before there is a screen leaves the flag false, and a later
  // call tries again.
  if (!installed) installed = addScreenStyleSheet(kSheet);
}

Color themeColor(Gtk::Widget& widget, const char* name, Color fallback) {
  Gdk::RGBA rgba;
  if (!widget.get_style_context()->lookup_color(name, rgba)) return fallback;
  // Clamps first, so a value outside 0 to 1 cannot leave the byte range; 0.5 gives 127.5, which
  // rounds to 128.
  auto channel = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
  return Color::fromArgb(channel(rgba.get_alpha()), channel(rgba.get_red()), channel(rgba.get_green()),
                         channel(rgba.get_blue()));
}

bool themeIsDark(Gtk::Widget& widget) {
  // The weights add up to 1, so a grey keeps its own value; green counts most and alpha is
  // ignored.
  auto luminance = [](Color c) { return 0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue(); };
  // With neither colour defined, the fallbacks are black text on a white surface, so the theme
  // counts as light. Equal luminance also counts as light.
  return luminance(themeColor(widget, "lumarex_on_surface", Color(0xFF000000))) >
         luminance(themeColor(widget, "lumarex_surface", Color(0xFFFFFFFF)));
}

}  // namespace lumarex::ui
