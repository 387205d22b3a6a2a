#pragma once

#include <string>

#include "themes/theme_data.hpp"

namespace lumarex {

// Style classes that the generated style sheet knows, for widgets of our own.
namespace css_class {
inline constexpr const char* root = "lumarex-root";
inline constexpr const char* page = "lumarex-page";
inline constexpr const char* scrim = "lumarex-scrim";
inline constexpr const char* dialog = "lumarex-dialog";
inline constexpr const char* dialogTitle = "lumarex-dialog-title";
inline constexpr const char* dialogContent = "lumarex-dialog-content";
inline constexpr const char* snackBar = "lumarex-snackbar";
inline constexpr const char* snackBarAction = "lumarex-snackbar-action";
inline constexpr const char* menu = "lumarex-menu";
inline constexpr const char* menuItem = "lumarex-menu-item";
inline constexpr const char* card = "lumarex-card";
inline constexpr const char* chip = "lumarex-chip";
inline constexpr const char* sidebar = "lumarex-sidebar";
inline constexpr const char* headerBar = "lumarex-headerbar";
inline constexpr const char* filledButton = "lumarex-filled";
inline constexpr const char* outlinedButton = "lumarex-outlined";
inline constexpr const char* textButton = "lumarex-text-button";
inline constexpr const char* dangerButton = "lumarex-danger";
inline constexpr const char* iconButton = "lumarex-icon-button";
inline constexpr const char* muted = "lumarex-muted";
// A field of several lines: a scrolled text view in the field look.
inline constexpr const char* textArea = "lumarex-text-area";
}  // namespace css_class

// The style class of a text role: "lumarex-title-large" for "titleLarge".
// Roles: display/headline/title/body/label × large/medium/small.
std::string textRoleClass(const std::string& role);

// The whole style sheet of a theme, for one provider at application priority.
// Every number is written with a point, whatever the process locale.
std::string themeCss(const ThemeData& theme);

}  // namespace lumarex
