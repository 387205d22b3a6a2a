#pragma once

#include <gtkmm/widget.h>

#include "themes/color.hpp"

namespace lumarex::ui {

// Style classes of the shared components.
namespace component_class {
inline constexpr const char* baseButton = "lumarex-base-button";
inline constexpr const char* optionCard = "lumarex-option-card";
inline constexpr const char* selected = "lumarex-selected";
inline constexpr const char* textField = "lumarex-text-field";
inline constexpr const char* popupMenuItem = "lumarex-popup-menu-item";
inline constexpr const char* dropdownField = "lumarex-dropdown-field";
inline constexpr const char* dropdownOpen = "lumarex-dropdown-open";
inline constexpr const char* keyboardFocus = "lumarex-keyboard-focus";
inline constexpr const char* dropdownMenu = "lumarex-dropdown-menu";
inline constexpr const char* dropdownEntry = "lumarex-dropdown-entry";
inline constexpr const char* baseDialog = "lumarex-base-dialog";
inline constexpr const char* errorText = "lumarex-error-text";
}  // namespace component_class

// Installs the components' style sheet on the default screen (once). It names
// only the theme's colours, so a theme switch restyles the components in
// place.
void ensureComponentStyles();

// Adds a style sheet to the default screen above the theme's own sheet;
// false when there is no screen yet (nothing added).
bool addScreenStyleSheet(const char* sheet);

// A colour of the theme in force, as the theme's style sheet names it
// ("lumarex_primary", ...), looked up through `widget`'s style; `fallback`
// when the sheet does not define it.
Color themeColor(Gtk::Widget& widget, const char* name, Color fallback = Color(0xFF808080));

// Whether the theme in force is dark: its text is lighter than its surface.
bool themeIsDark(Gtk::Widget& widget);

}  // namespace lumarex::ui
