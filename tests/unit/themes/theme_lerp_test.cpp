/*
 * Blends two complete themes with lerpTheme and checks the result at both ends, on either side of
 * the midpoint, and where one theme lacks the optional parts. Each test builds its own themes, so
 * the tests share no state.
 */
#include "themes/theme_lerp.hpp"

#include <gtest/gtest.h>

#include "themes/lumarex_theme.hpp"

namespace lumarex {
namespace {

TEST(ThemeLerpTest, EndsAreTheThemesThemselves) {
  const ThemeData a = buildLightTheme();
  const ThemeData b = buildTrueBlackTheme();
  EXPECT_EQ(lerpTheme(a, b, 0.0), a);
  EXPECT_EQ(lerpTheme(a, b, 1.0), b);
}

TEST(ThemeLerpTest, HalfwayMixesColoursAndSwitchesFlags) {
  const ThemeData a = buildLightTheme();      // translucent, tint 0, not opaque, light
  const ThemeData b = buildTrueBlackTheme();  // opaque header bars, no translucency, dark
  // 0.49 and 0.5 bracket the switch: a flag has no middle value, so it stays with the first theme
  // below one half and is the second theme's from 0.5 on.
  const ThemeData before = lerpTheme(a, b, 0.49);
  const ThemeData half = lerpTheme(a, b, 0.5);
  EXPECT_EQ(hexColor(half.scaffoldBackground), hexColor(Color(0xFF808080)));
  EXPECT_EQ(before.brightness, Brightness::light);
  EXPECT_EQ(half.brightness, Brightness::dark);
  EXPECT_TRUE(before.chromeColors->windowTranslucency);
  EXPECT_FALSE(half.chromeColors->windowTranslucency);
  EXPECT_FALSE(before.chromeSurface->opaque);
  EXPECT_TRUE(half.chromeSurface->opaque);
  EXPECT_DOUBLE_EQ(half.chromeSurface->tint, 0.0);
  EXPECT_EQ(hexColor(half.chromeColors->sidebar), hexColor(lerpColor(Color(0xFFEBEBEC), Color(0xFF000000), 0.5)));
  EXPECT_DOUBLE_EQ(half.textTheme.titleLarge.size, 15);
}

TEST(ThemeLerpTest, ExtensionOnOneSideOnlyIsKept) {
  const ThemeData lumarex = buildMidnightTheme();
  const ThemeData plain = buildSeededTheme(Color(0xFF1E3A8A), Brightness::dark);
  const ThemeData there = lerpTheme(lumarex, plain, 0.7);
  ASSERT_TRUE(there.chromeColors.has_value());
  EXPECT_EQ(*there.chromeColors, *lumarex.chromeColors);
  EXPECT_TRUE(there.desktopDensity.has_value());
  // Both mixes lie nearer the theme without the extensions, 0.7 towards it and 0.2 away from it.
  // If presence switched at one half like a flag, both would lose them.
  const ThemeData back = lerpTheme(plain, lumarex, 0.2);
  ASSERT_TRUE(back.chromeSurface.has_value());
  EXPECT_EQ(*back.chromeSurface, *lumarex.chromeSurface);
}

}  // namespace
}  // namespace lumarex
