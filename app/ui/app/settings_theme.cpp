#include "ui/app/settings_theme.hpp"

#include "defines/themes/lumarex_theme.hpp"

namespace lumarex::ui {

ThemeData settingsTheme(const SettingsProvider& settings, Brightness platformBrightness) {
  const auto brightness =
      platformBrightness == Brightness::dark ? lumarex::PlatformBrightness::dark : lumarex::PlatformBrightness::light;
  switch (settings.themeVariantFor(brightness)) {
    case AppThemeVariant::dark:
      return buildDarkTheme();
    case AppThemeVariant::midnight:
      return buildMidnightTheme();
    case AppThemeVariant::cream:
      return buildCreamTheme();
    case AppThemeVariant::darker:
      return buildDarkerTheme();
    case AppThemeVariant::black:
      return buildTrueBlackTheme();
    case AppThemeVariant::highContrast:
      return buildHighContrastTheme();
    case AppThemeVariant::system:
    case AppThemeVariant::light:
      break;
  }
  return buildLightTheme();
}

}  // namespace lumarex::ui
