/*
 * Builds the theme for the settings' chosen variant and the platform's brightness through
 * buildThemeFor().
 */
#include "ui/app/settings_theme.hpp"

#include "defines/themes/lumarex_theme.hpp"

namespace lumarex::ui {

ThemeData settingsTheme(const SettingsProvider& settings, Brightness platformBrightness) {
  return buildThemeFor(settings.themeVariant(), platformBrightness);
}

}  // namespace lumarex::ui
