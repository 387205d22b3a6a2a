#include "themes/lumarex_theme.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "themes/app_theme_variant.hpp"
#include "themes/theme_css.hpp"

namespace lumarex {
namespace {

struct PaletteRow {
  std::string name;
  std::function<ThemeData()> build;
  Brightness brightness;
  bool translucency;
};

void PrintTo(const PaletteRow& row, std::ostream* os) {
  *os << row.name;
}

const PaletteRow kRows[] = {
    {"light", buildLightTheme, Brightness::light, true},
    {"dark", buildDarkTheme, Brightness::dark, true},
    {"midnight", buildMidnightTheme, Brightness::dark, true},
    {"cream", buildCreamTheme, Brightness::light, true},
    {"darker", buildDarkerTheme, Brightness::dark, false},
    {"black", buildTrueBlackTheme, Brightness::dark, false},
    {"highContrast", buildHighContrastTheme, Brightness::dark, false},
};

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class PaletteTest : public ::testing::TestWithParam<PaletteRow> {};

#define EXPECT_COLOR(actual, expected) EXPECT_EQ(hexColor(actual), hexColor(Color(expected))) << #actual

// Every colour, size and weight a palette drives reaches the style sheet, so
// the sheet of each palette, kept as a file, shows any change to them in
// review. After a deliberate change, LUMAREX_UPDATE_GOLDEN=1 rewrites it.
TEST_P(PaletteTest, StyleSheetMatchesTheKeptSnapshot) {
  const PaletteRow& row = GetParam();
  const std::string css = themeCss(row.build());
  const std::filesystem::path golden = std::filesystem::path(LUMAREX_THEME_GOLDEN_DIR) / (row.name + ".css");
  if (std::getenv("LUMAREX_UPDATE_GOLDEN") != nullptr) std::ofstream(golden, std::ios::binary) << css;
  ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
  EXPECT_EQ(css, readFile(golden)) << "the style sheet of " << row.name << " changed; see " << golden;
}

TEST_P(PaletteTest, BrightnessAndExtensionsAgree) {
  const PaletteRow& row = GetParam();
  const ThemeData t = row.build();
  EXPECT_EQ(t.brightness, row.brightness);
  EXPECT_EQ(t.colorScheme.brightness, row.brightness);
  ASSERT_TRUE(t.chromeColors.has_value());
  ASSERT_TRUE(t.chromeSurface.has_value());
  EXPECT_TRUE(t.desktopDensity.has_value());
  EXPECT_EQ(ChromeColors::of(t), *t.chromeColors);
  EXPECT_EQ(ChromeSurface::of(t), *t.chromeSurface);
  EXPECT_TRUE(DesktopDensity::isCompact(t));
  EXPECT_EQ(WindowTranslucency::requestedBy(t), row.translucency);
}

TEST_P(PaletteTest, HeaderEdgeIsDividerOnlyForNeutralPalettes) {
  const PaletteRow& row = GetParam();
  const ThemeData t = row.build();
  const bool neutral = row.name == "light" || row.name == "dark";
  const Color edge = ChromeSurface::edge(t, 0.14);
  if (neutral)
    EXPECT_COLOR(edge, t.dividerColor);
  else
    EXPECT_COLOR(edge, t.colorScheme.primary.withOpacity(0.14));
}

TEST_P(PaletteTest, TranslucencyNeedsCustomFrameAvailabilityAndRequest) {
  const PaletteRow& row = GetParam();
  const ThemeData t = row.build();
  EXPECT_EQ(WindowTranslucency::active(t, true, true), row.translucency);
  EXPECT_FALSE(WindowTranslucency::active(t, true, false));
  EXPECT_FALSE(WindowTranslucency::active(t, false, true));
  struct FrameState {
    bool customFrame;
    bool translucencyAvailable;
  };
  EXPECT_EQ(WindowTranslucency::active(t, FrameState{true, true}), row.translucency);
  EXPECT_DOUBLE_EQ(WindowTranslucency::sidebarOpacity(t), row.brightness == Brightness::dark ? 0.6 : 0.7);
}

INSTANTIATE_TEST_SUITE_P(Palettes, PaletteTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return info.param.name; });

TEST(ThemeVariantTest, SystemChoiceIsMidnightWhenDarkElseLight) {
  EXPECT_EQ(resolveThemeVariant(AppThemeVariant::system, Brightness::dark), AppThemeVariant::midnight);
  EXPECT_EQ(resolveThemeVariant(AppThemeVariant::system, Brightness::light), AppThemeVariant::light);
  EXPECT_EQ(buildThemeFor(AppThemeVariant::system, Brightness::dark), buildMidnightTheme());
  EXPECT_EQ(buildThemeFor(AppThemeVariant::system, Brightness::light), buildLightTheme());
  EXPECT_NE(buildThemeFor(AppThemeVariant::system, Brightness::dark), buildDarkTheme());
}

TEST(ThemeVariantTest, EveryOtherChoiceIgnoresThePlatform) {
  const struct {
    AppThemeVariant variant;
    ThemeData (*build)();
  } cases[] = {{AppThemeVariant::light, buildLightTheme},
               {AppThemeVariant::dark, buildDarkTheme},
               {AppThemeVariant::midnight, buildMidnightTheme},
               {AppThemeVariant::cream, buildCreamTheme},
               {AppThemeVariant::darker, buildDarkerTheme},
               {AppThemeVariant::black, buildTrueBlackTheme},
               {AppThemeVariant::highContrast, buildHighContrastTheme}};
  for (const auto& c : cases) {
    for (Brightness platform : {Brightness::light, Brightness::dark}) {
      EXPECT_EQ(buildThemeFor(c.variant, platform), c.build()) << appThemeVariantName(c.variant);
    }
  }
}

TEST(ThemeVariantTest, NamesRoundTrip) {
  for (AppThemeVariant v : kAppThemeVariants) EXPECT_EQ(appThemeVariantFromName(appThemeVariantName(v)), v);
  EXPECT_EQ(appThemeVariantFromName("true_black"), std::nullopt);
  EXPECT_EQ(appThemeVariantFromName(""), std::nullopt);
}

TEST(ThemeFactoryTest, DefaultNamedArgumentsFallBackToSurfaceAndPrimary) {
  const ThemeData t =
      buildLumarexTheme(Color(0xFF111111), Color(0xFF222222), Brightness::light, Color(0xFFFFFFFF), Color(0xFF333333),
                        Color(0xFF4080C0), Color(0xFFFEFEFE), Color(0xFF555555), Color(0xFFEEEEEE), Color(0xFFDDDDDD));
  EXPECT_COLOR(t.chromeColors->sidebar, 0xFFEEEEEE);
  EXPECT_COLOR(t.chromeColors->sidebarSelection, 0x294080C0);
  EXPECT_FALSE(t.chromeColors->windowTranslucency);
  EXPECT_DOUBLE_EQ(t.chromeSurface->tint, 1.0);
  EXPECT_FALSE(t.chromeSurface->opaque);
}

TEST(ThemeFactoryTest, BuildersReturnEqualFreshValues) {
  EXPECT_EQ(buildHighContrastTheme(), buildHighContrastTheme());
  EXPECT_NE(buildDarkerTheme(), buildTrueBlackTheme());
}

}  // namespace
}  // namespace lumarex
