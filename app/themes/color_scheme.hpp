#pragma once

#include "themes/brightness.hpp"
#include "themes/color.hpp"

namespace lumarex {

// The colour roles every component draws with.
struct ColorScheme {
  Brightness brightness = Brightness::light;
  Color primary, onPrimary, primaryContainer, onPrimaryContainer;
  Color secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  Color tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  Color error, onError, errorContainer, onErrorContainer;
  Color surface, onSurface, onSurfaceVariant, surfaceContainerHighest;
  Color outline, outlineVariant, shadow, scrim;
  Color inverseSurface, onInverseSurface, inversePrimary, surfaceTint;

  bool operator==(const ColorScheme&) const = default;
};

// A complete scheme derived from one seed colour: tones of the seed's hue for
// the primary family, a muted and a rotated hue for secondary and tertiary,
// near-neutral tones for surfaces and outlines, fixed reds for errors.
ColorScheme seededColorScheme(Color seed, Brightness brightness);

}  // namespace lumarex
