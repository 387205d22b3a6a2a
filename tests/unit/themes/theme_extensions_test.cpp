/*
 * Pins down how the theme extensions behave when they are absent, how they blend between two
 * themes, and the colour arithmetic beneath them. A seeded theme without extensions is put through
 * the lookups to show the fallback values. Tables of positions then follow lerp from one end to
 * the other, and the last tests cover alpha rounding, layering, HSL conversion and seeded schemes.
 */
#include "themes/theme_extensions.hpp"

#include <gtest/gtest.h>

#include "themes/lumarex_theme.hpp"

namespace lumarex {
namespace {

#define EXPECT_COLOR(actual, expected) EXPECT_EQ(hexColor(actual), hexColor(Color(expected))) << #actual

// The plain seeded theme (as the start-up failure screen uses) carries none
// of the three extensions.
TEST(ThemeExtensionsTest, ThemeWithoutExtensionsFallsBack) {
  const ThemeData plain = buildSeededTheme(Color(0xFF1E3A8A), Brightness::dark);
  // These are preconditions: if the seeded theme carried an extension, the lookups below would
  // return it and the fallbacks would go untested.
  ASSERT_FALSE(plain.chromeColors.has_value());
  ASSERT_FALSE(plain.chromeSurface.has_value());
  ASSERT_FALSE(plain.desktopDensity.has_value());

  const ChromeColors colors = ChromeColors::of(plain);
  EXPECT_COLOR(colors.sidebar, plain.colorScheme.surface.argb);
  EXPECT_COLOR(colors.sidebarSelection, plain.colorScheme.primary.withOpacity(0.16).argb);
  EXPECT_FALSE(colors.windowTranslucency);

  const ChromeSurface surface = ChromeSurface::of(plain);
  EXPECT_DOUBLE_EQ(surface.tint, 1.0);
  EXPECT_FALSE(surface.opaque);
  // The theme has a divider colour of its own kind to offer, yet without the extension the edge is
  // the tinted one, as for the coloured palettes.
  EXPECT_COLOR(ChromeSurface::edge(plain, 0.14), plain.colorScheme.primary.withOpacity(0.14).argb);

  EXPECT_FALSE(DesktopDensity::isCompact(plain));
  EXPECT_FALSE(WindowTranslucency::requestedBy(plain));
  EXPECT_FALSE(WindowTranslucency::active(plain, true, true));
  EXPECT_DOUBLE_EQ(WindowTranslucency::sidebarOpacity(plain), 0.6);
  EXPECT_DOUBLE_EQ(WindowTranslucency::sidebarOpacity(buildSeededTheme(Color(0xFF1E3A8A), Brightness::light)), 0.7);
}

// Each channel, alpha included, moves in a straight line and is rounded, while the flag jumps to
// the other side at 0.5. At 0.49 the sidebar is 255 * 0.49 = 124.95, so 7D; the selection's red
// falls from 255 to 130.05, so 82, and its blue stays at FF.
TEST(ThemeExtensionsTest, ChromeColorsLerp) {
  const ChromeColors a{Color(0xFF000000), Color(0x00FFFFFF), true};
  const ChromeColors b{Color(0xFFFFFFFF), Color(0xFF0000FF), false};
  const struct {
    double t;
    std::uint32_t sidebar, selection;
    bool translucency;
  } cases[] = {{0.0, 0xFF000000, 0x00FFFFFF, true},
               {0.49, 0xFF7D7D7D, 0x7D8282FF, true},
               {0.5, 0xFF808080, 0x808080FF, false},
               {1.0, 0xFFFFFFFF, 0xFF0000FF, false}};
  for (const auto& c : cases) {
    const ChromeColors out = a.lerp(&b, c.t);
    EXPECT_COLOR(out.sidebar, c.sidebar) << "t=" << c.t;
    EXPECT_COLOR(out.sidebarSelection, c.selection) << "t=" << c.t;
    EXPECT_EQ(out.windowTranslucency, c.translucency) << "t=" << c.t;
  }
  // Without a second value the original is returned whole, however far along the position is.
  EXPECT_EQ(a.lerp(nullptr, 0.7), a);
}

// The tint moves evenly, but opaque is still taken from the first value at 0.49 and from the
// second at exactly 0.5.
TEST(ThemeExtensionsTest, ChromeSurfaceLerp) {
  const ChromeSurface a{0.0, true};
  const ChromeSurface b{1.0, false};
  const struct {
    double t, tint;
    bool opaque;
  } cases[] = {{0.0, 0.0, true}, {0.49, 0.49, true}, {0.5, 0.5, false}, {1.0, 1.0, false}};
  for (const auto& c : cases) {
    const ChromeSurface out = a.lerp(&b, c.t);
    EXPECT_DOUBLE_EQ(out.tint, c.tint) << "t=" << c.t;
    EXPECT_EQ(out.opaque, c.opaque) << "t=" << c.t;
  }
  EXPECT_EQ(a.lerp(nullptr, 1.0), a);
}

// The result is the same with a partner and without one.
TEST(ThemeExtensionsTest, DesktopDensityLerpIsItself) {
  const DesktopDensity d;
  EXPECT_EQ(d.lerp(&d, 0.3), d);
  EXPECT_EQ(d.lerp(nullptr, 0.3), d);
}

TEST(ThemeExtensionsTest, LerpDouble) {
  EXPECT_DOUBLE_EQ(lerpDouble(2, 6, 0), 2);
  EXPECT_DOUBLE_EQ(lerpDouble(2, 6, 0.5), 4);
  EXPECT_DOUBLE_EQ(lerpDouble(2, 6, 1), 6);
}

// Opacity times 255, rounded: 0.16 gives 40.8 and so 41, and 0.5 gives 127.5 and so 128. Values
// outside 0 to 1 are clamped, not wrapped round.
TEST(ColorTest, OpacityRoundsToNearestAlpha) {
  const struct {
    double opacity;
    int alpha;
  } cases[] = {{0.0, 0},    {0.08, 20},  {0.11, 28}, {0.16, 41}, {0.5, 128},
               {0.84, 214}, {0.88, 224}, {1.0, 255}, {-1.0, 0},  {2.0, 255}};
  for (const auto& c : cases) EXPECT_EQ(Color(0xFF123456).withOpacity(c.opacity).alpha(), c.alpha) << c.opacity;
}

// An opaque top layer hides the lower one and a fully transparent one leaves it unchanged. White
// at alpha 128 over black gives 128 in each channel, and the result is opaque.
TEST(ColorTest, AlphaBlend) {
  EXPECT_COLOR(alphaBlend(Color(0xFFFF0000), Color(0xFF00FF00)), 0xFFFF0000);
  EXPECT_COLOR(alphaBlend(Color(0x00FF0000), Color(0xFF00FF00)), 0xFF00FF00);
  EXPECT_COLOR(alphaBlend(Color(0x80FFFFFF), Color(0xFF000000)), 0xFF808080);
}

TEST(ColorTest, HslRoundTrip) {
  // Black and white have no hue, so the conversion must restore them without one; the others must
  // survive the rounding back to whole bytes exactly.
  for (std::uint32_t argb : {0xFF2965F1u, 0xFF70D6FFu, 0xFFFFD740u, 0xFF000000u, 0xFFFFFFFFu, 0xFF6B6050u}) {
    EXPECT_COLOR(fromHsl(toHsl(Color(argb))), argb);
  }
}

TEST(ColorTest, SeededSchemeFollowsBrightness) {
  const ColorScheme light = seededColorScheme(Color(0xFF2965F1), Brightness::light);
  const ColorScheme dark = seededColorScheme(Color(0xFF2965F1), Brightness::dark);
  // Lightness runs from 0 to 1, so a difference below 1.0 rules out pure white paired with pure
  // black.
  EXPECT_LT(toHsl(light.surface).lightness - toHsl(light.onSurface).lightness, 1.0);
  EXPECT_GT(toHsl(light.surface).lightness, toHsl(light.onSurface).lightness);
  EXPECT_LT(toHsl(dark.surface).lightness, toHsl(dark.onSurface).lightness);
  EXPECT_GT(toHsl(light.primaryContainer).lightness, toHsl(light.onPrimaryContainer).lightness);
  EXPECT_LT(toHsl(dark.primaryContainer).lightness, toHsl(dark.onPrimaryContainer).lightness);
  // Compared with a tolerance in degrees, since the scheme may adjust the seed and byte rounding
  // shifts the hue slightly.
  EXPECT_NEAR(toHsl(light.primary).hue, toHsl(Color(0xFF2965F1)).hue, 2.0);
}

}  // namespace
}  // namespace lumarex
