/*
 * Derives a whole ColorScheme from one seed by fixing hue and saturation for each colour family
 * and varying the lightness. Each Tones value carries the seed in HSL with a saturation cap, and
 * at() returns the family's colour at a given lightness. The error, shadow and scrim colours do
 * not depend on the seed.
 */
#include "themes/color_scheme.hpp"

#include <algorithm>

namespace lumarex {

namespace {

struct Tones {
  Hsl base;
  double maxSaturation;
  Color at(double lightness) const {
    Hsl hsl = base;
    // The cap only lowers saturation, so a grey seed gives grey in all the families.
    hsl.saturation = std::min(hsl.saturation, maxSaturation);
    hsl.lightness = lightness;
    return fromHsl(hsl);
  }
};

}  // namespace

ColorScheme seededColorScheme(Color seed, Brightness brightness) {
  const Hsl hsl = toHsl(seed);
  const Tones primary{hsl, 0.9};
  const Tones secondary{hsl, 0.25};
  // The sum may pass 360; fromHsl wraps it, so a hue of 330 becomes 30.
  const Tones tertiary{{hsl.hue + 60.0, hsl.saturation, hsl.lightness}, 0.5};
  const Tones neutral{hsl, 0.06};
  const Tones neutralVariant{hsl, 0.12};
  const bool dark = brightness == Brightness::dark;
  // Lightness of the main tone, its text, its container and the container's text.
  const double main = dark ? 0.80 : 0.40, onMain = dark ? 0.20 : 1.0;
  const double container = dark ? 0.30 : 0.90, onContainer = dark ? 0.90 : 0.10;

  ColorScheme s;
  s.brightness = brightness;
  s.primary = primary.at(main);
  // In light schemes onMain is 1.0, where no chroma is left, so this is white for any seed.
  s.onPrimary = primary.at(onMain);
  s.primaryContainer = primary.at(container);
  s.onPrimaryContainer = primary.at(onContainer);
  s.secondary = secondary.at(main);
  s.onSecondary = secondary.at(onMain);
  s.secondaryContainer = secondary.at(container);
  s.onSecondaryContainer = secondary.at(onContainer);
  s.tertiary = tertiary.at(main);
  s.onTertiary = tertiary.at(onMain);
  s.tertiaryContainer = tertiary.at(container);
  s.onTertiaryContainer = tertiary.at(onContainer);
  s.error = Color(dark ? 0xFFFFB4ABu : 0xFFBA1A1Au);
  s.onError = Color(dark ? 0xFF690005u : 0xFFFFFFFFu);
  s.errorContainer = Color(dark ? 0xFF93000Au : 0xFFFFDAD6u);
  s.onErrorContainer = Color(dark ? 0xFFFFDAD6u : 0xFF410002u);
  s.surface = neutral.at(dark ? 0.07 : 0.98);
  s.onSurface = neutral.at(dark ? 0.90 : 0.10);
  s.onSurfaceVariant = neutralVariant.at(dark ? 0.80 : 0.30);
  s.surfaceContainerHighest = neutral.at(dark ? 0.22 : 0.90);
  s.outline = neutralVariant.at(dark ? 0.60 : 0.50);
  s.outlineVariant = neutralVariant.at(dark ? 0.30 : 0.80);
  s.shadow = Color(0xFF000000);
  s.scrim = Color(0xFF000000);
  s.inverseSurface = neutral.at(dark ? 0.90 : 0.20);
  s.onInverseSurface = neutral.at(dark ? 0.20 : 0.95);
  // Uses the main lightness of the opposite brightness, to suit inverseSurface.
  s.inversePrimary = primary.at(dark ? 0.40 : 0.80);
  // This is a copy: code that replaces primary later must set surfaceTint as well.
  s.surfaceTint = s.primary;
  return s;
}

}  // namespace lumarex
