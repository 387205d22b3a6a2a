#pragma once

#include <optional>

#include "themes/app_theme_variant.hpp"
#include "themes/theme_data.hpp"

namespace lumarex {

// The factory's named arguments.
struct LumarexThemeOptions {
  ChromeSurface chrome{};
  std::optional<Color> sidebar;           // none: the surface colour
  std::optional<Color> sidebarSelection;  // none: primary at 16 %
  bool windowTranslucency = false;
};

// Builds the compact desktop theme from a palette.
ThemeData buildLumarexTheme(Color secondary, Color border, Brightness brightness, Color onPrimary, Color text,
                            Color primary, Color background, Color mutedText, Color surface, Color fill,
                            const LumarexThemeOptions& options = {});

ThemeData buildLightTheme();
ThemeData buildDarkTheme();
ThemeData buildMidnightTheme();
ThemeData buildCreamTheme();
ThemeData buildDarkerTheme();
ThemeData buildTrueBlackTheme();
ThemeData buildHighContrastTheme();

// The theme of a choice for the platform's present brightness.
ThemeData buildThemeFor(AppThemeVariant variant, Brightness platformBrightness);

// The text roles with the desktop font sizes; everything else kept.
TextTheme desktopTextSizes(TextTheme theme);

// The theme with the compact component settings.
ThemeData compactComponents(ThemeData theme, const TextTheme& text, Color mutedText);

// A plain theme from a seed colour, with the toolkit's standard component
// settings and none of this app's extensions.
ThemeData buildSeededTheme(Color seed, Brightness brightness);

}  // namespace lumarex
