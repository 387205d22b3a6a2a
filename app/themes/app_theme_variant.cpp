/*
 * Translates a theme choice to and from its name and builds the matching ThemeData. Looking up a
 * name compares it with what appThemeVariantName returns, so both directions share one table.
 * Building resolves the choice against the platform brightness first, then picks a palette
 * builder.
 */
#include "themes/app_theme_variant.hpp"

#include "themes/lumarex_theme.hpp"

namespace lumarex {

std::string_view appThemeVariantName(AppThemeVariant variant) {
  switch (variant) {
    case AppThemeVariant::system:
      return "system";
    case AppThemeVariant::light:
      return "light";
    case AppThemeVariant::dark:
      return "dark";
    case AppThemeVariant::midnight:
      return "midnight";
    case AppThemeVariant::cream:
      return "cream";
    case AppThemeVariant::darker:
      return "darker";
    case AppThemeVariant::black:
      return "black";
    case AppThemeVariant::highContrast:
      return "highContrast";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return "system";
}

// The match is exact and case-sensitive: "highcontrast" gives nullopt. A variant left out of
// kAppThemeVariants would not be found either.
std::optional<AppThemeVariant> appThemeVariantFromName(std::string_view name) {
  for (AppThemeVariant v : kAppThemeVariants)
    if (appThemeVariantName(v) == name) return v;
  return std::nullopt;
}

AppThemeVariant resolveThemeVariant(AppThemeVariant variant, Brightness platformBrightness) {
  if (variant != AppThemeVariant::system) return variant;
  return platformBrightness == Brightness::dark ? AppThemeVariant::midnight : AppThemeVariant::light;
}

ThemeData buildThemeFor(AppThemeVariant variant, Brightness platformBrightness) {
  switch (resolveThemeVariant(variant, platformBrightness)) {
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
    // resolveThemeVariant never returns system, so this label only completes the switch.
    case AppThemeVariant::system:
    case AppThemeVariant::light:
      break;
  }
  return buildLightTheme();
}

}  // namespace lumarex
