#include "defines/themes/lumarex_theme.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "defines/themes/app_theme_variant.hpp"

namespace lumarex {
namespace {

struct PaletteRow {
  std::string name;
  std::function<ThemeData()> build;
  Brightness brightness;
  std::uint32_t background, surface, fill, primary, secondary, text, mutedText, border, onPrimary;
  std::uint32_t sidebar, sidebarSelection;
  double tint;
  bool opaque;
  bool translucency;
};

// The palettes, with percentages already turned into alpha bytes
// (84 % = 0xD6, 80 % = 0xCC, 88 % = 0xE0, 16 % = 0x29, 8 % = 0x14, 11 % = 0x1C).
const PaletteRow kRows[] = {
    {"light", buildLightTheme, Brightness::light, 0xFFFFFFFF, 0xFFF7F7F7, 0xFFF0F0F1, 0xFF007AFF, 0xFF32ADE6,
     0xDB000000, 0x94000000, 0x21000000, 0xFFFFFFFF, 0xFFEBEBEC, 0x14000000, 0.0, false, true},
    {"dark", buildDarkTheme, Brightness::dark, 0xFF1E1E1F, 0xFF2C2C2E, 0xFF3A3A3C, 0xFF0A84FF, 0xFF64D2FF, 0xE0FFFFFF,
     0x8CFFFFFF, 0xFF38383A, 0xFFFFFFFF, 0xFF262628, 0x1CFFFFFF, 0.0, false, true},
    {"midnight", buildMidnightTheme, Brightness::dark, 0xFF0F1522, 0xFF141B2A, 0xFF1A2335, 0xFF2965F1, 0xFF70D6FF,
     0xFFF4F7FB, 0xD6D8E0EA, 0xFF263149, 0xFFFFFFFF, 0xFF111826, 0x292965F1, 1.0, false, true},
    {"cream", buildCreamTheme, Brightness::light, 0xFFFBF7EE, 0xFFF8F3E8, 0xFFEFE8DA, 0xFF2965F1, 0xFF70D6FF,
     0xFF2B251C, 0xFF6B6050, 0xFFDFD5C1, 0xFFFFFFFF, 0xFFF1EADC, 0x292965F1, 1.0, false, true},
    {"darker", buildDarkerTheme, Brightness::dark, 0xFF000000, 0xFF0B0E13, 0xFF12161D, 0xFF2965F1, 0xFF70D6FF,
     0xFFF4F7FB, 0xCCD8E0EA, 0xFF1D2430, 0xFFFFFFFF, 0xFF0B0E13, 0x292965F1, 1.0, false, false},
    {"black", buildTrueBlackTheme, Brightness::dark, 0xFF000000, 0xFF000000, 0xFF0A0A0A, 0xFF2965F1, 0xFF70D6FF,
     0xFFF4F7FB, 0xCCD8E0EA, 0xFF2A2A2A, 0xFFFFFFFF, 0xFF000000, 0x292965F1, 0.0, true, false},
    {"highContrast", buildHighContrastTheme, Brightness::dark, 0xFF000814, 0xFF061A32, 0xFF10203A, 0xFF70D6FF,
     0xFFFFD740, 0xFFF8FBFF, 0xE0F8FBFF, 0xFF6CD4FF, 0xFF000000, 0xFF061A32, 0x2970D6FF, 1.0, false, false},
};

class PaletteTest : public ::testing::TestWithParam<PaletteRow> {};

#define EXPECT_COLOR(actual, expected) EXPECT_EQ(hexColor(actual), hexColor(Color(expected))) << #actual

TEST_P(PaletteTest, PaletteReachesEveryRoleItDrives) {
  const PaletteRow& row = GetParam();
  const ThemeData t = row.build();
  const ColorScheme& s = t.colorScheme;

  EXPECT_EQ(t.brightness, row.brightness);
  EXPECT_EQ(s.brightness, row.brightness);
  EXPECT_TRUE(t.thirdGenerationComponents);

  EXPECT_COLOR(t.scaffoldBackground, row.background);
  EXPECT_COLOR(t.canvasColor, row.background);

  EXPECT_COLOR(s.surface, row.surface);
  EXPECT_COLOR(t.card.color, row.surface);
  EXPECT_COLOR(t.popupMenu.color, row.surface);
  EXPECT_COLOR(t.dialog.background, Color(row.surface).withOpacity(0.9).argb);

  EXPECT_COLOR(t.inputDecoration.fill, row.fill);
  EXPECT_COLOR(t.chip.background, row.fill);
  EXPECT_COLOR(t.chip.disabled, row.fill);
  EXPECT_COLOR(t.segmentedButton.background, row.fill);

  EXPECT_COLOR(s.primary, row.primary);
  EXPECT_COLOR(s.surfaceTint, row.primary);
  EXPECT_COLOR(t.inputDecoration.focusedBorder.color, row.primary);
  EXPECT_DOUBLE_EQ(t.inputDecoration.focusedBorder.width, 1.2);
  EXPECT_COLOR(*t.filledButton.background, row.primary);
  EXPECT_COLOR(t.segmentedButton.selectedBackground, Color(row.primary).withOpacity(0.24).argb);
  EXPECT_COLOR(t.chip.selected, Color(row.primary).withOpacity(0.18).argb);

  EXPECT_COLOR(s.secondary, row.secondary);

  EXPECT_COLOR(s.onSurface, row.text);
  EXPECT_COLOR(t.textTheme.bodyMedium.color, row.text);
  EXPECT_COLOR(t.textTheme.displayLarge.color, row.text);
  EXPECT_COLOR(t.appBar.foreground, row.text);
  EXPECT_COLOR(*t.outlinedButton.foreground, row.text);
  EXPECT_COLOR(t.segmentedButton.foreground, row.text);
  EXPECT_COLOR(t.popupMenu.text.color, row.text);
  EXPECT_COLOR(t.chip.label.color, row.text);

  EXPECT_COLOR(s.onSurfaceVariant, row.mutedText);
  EXPECT_COLOR(t.inputDecoration.label.color, row.mutedText);
  EXPECT_COLOR(t.inputDecoration.hint.color, Color(row.mutedText).withOpacity(0.9).argb);
  EXPECT_COLOR(t.chip.deleteIcon, row.mutedText);
  EXPECT_COLOR(t.switchStyle.inactiveThumb, row.mutedText);
  EXPECT_COLOR(t.switchStyle.inactiveTrackOutline, Color(row.mutedText).withOpacity(0.6).argb);
  EXPECT_COLOR(t.listTile.iconColor, row.mutedText);
  EXPECT_COLOR(t.listTile.subtitle.color, row.mutedText);

  EXPECT_COLOR(s.outline, row.border);
  EXPECT_COLOR(t.dividerColor, row.border);
  EXPECT_COLOR(t.card.border.color, row.border);
  EXPECT_COLOR(t.dialog.border.color, row.border);
  EXPECT_COLOR(t.inputDecoration.enabledBorder.color, row.border);
  EXPECT_COLOR(*t.outlinedButton.side, row.border);
  EXPECT_COLOR(t.segmentedButton.side, row.border);
  EXPECT_COLOR(t.chip.side, row.border);
  EXPECT_COLOR(t.popupMenu.border.color, row.border);

  EXPECT_COLOR(s.onPrimary, row.onPrimary);
  EXPECT_COLOR(s.onSecondary, row.onPrimary);
  EXPECT_COLOR(*t.filledButton.foreground, row.onPrimary);
}

TEST_P(PaletteTest, NamedArgumentsBecomeTheExtensions) {
  const PaletteRow& row = GetParam();
  const ThemeData t = row.build();
  ASSERT_TRUE(t.chromeColors.has_value());
  ASSERT_TRUE(t.chromeSurface.has_value());
  EXPECT_TRUE(t.desktopDensity.has_value());

  EXPECT_COLOR(t.chromeColors->sidebar, row.sidebar);
  EXPECT_COLOR(t.chromeColors->sidebarSelection, row.sidebarSelection);
  EXPECT_EQ(t.chromeColors->windowTranslucency, row.translucency);
  EXPECT_DOUBLE_EQ(t.chromeSurface->tint, row.tint);
  EXPECT_EQ(t.chromeSurface->opaque, row.opaque);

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
    EXPECT_COLOR(edge, row.border);
  else
    EXPECT_COLOR(edge, Color(row.primary).withOpacity(0.14).argb);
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

TEST(ThemeFactoryTest, DesktopTextSizes) {
  const TextTheme t = buildLightTheme().textTheme;
  const std::pair<const TextStyle*, double> sizes[] = {
      {&t.displayLarge, 34},   {&t.displayMedium, 28}, {&t.displaySmall, 24}, {&t.headlineLarge, 22},
      {&t.headlineMedium, 20}, {&t.headlineSmall, 17}, {&t.titleLarge, 15},   {&t.titleMedium, 13},
      {&t.titleSmall, 12},     {&t.bodyLarge, 13},     {&t.bodyMedium, 13},   {&t.bodySmall, 11},
      {&t.labelLarge, 13},     {&t.labelMedium, 11},   {&t.labelSmall, 10}};
  for (const auto& [style, size] : sizes) EXPECT_DOUBLE_EQ(style->size, size);
}

TEST(ThemeFactoryTest, CompactComponentSettings) {
  const ThemeData t = buildMidnightTheme();
  const Color muted = t.colorScheme.onSurfaceVariant;
  EXPECT_EQ(t.visualDensity, VisualDensity::compact);
  EXPECT_TRUE(t.shrinkWrapTapTargets);
  EXPECT_DOUBLE_EQ(t.iconSize, 18);

  EXPECT_EQ(t.inputDecoration.label, t.textTheme.bodyMedium.withColor(muted));
  EXPECT_EQ(t.inputDecoration.hint, t.textTheme.bodyMedium.withColor(muted.withOpacity(0.9)));

  EXPECT_TRUE(t.listTile.dense);
  EXPECT_EQ(t.listTile.title, t.textTheme.bodyMedium.withColor(t.colorScheme.onSurface));
  EXPECT_EQ(t.listTile.subtitle, t.textTheme.bodySmall.withColor(muted));
  EXPECT_DOUBLE_EQ(t.listTile.horizontalPadding, 12);
  EXPECT_DOUBLE_EQ(t.listTile.titleGap, 10);
  EXPECT_DOUBLE_EQ(t.listTile.minVerticalPadding, 4);
  EXPECT_DOUBLE_EQ(t.listTile.minLeadingWidth, 20);
  EXPECT_DOUBLE_EQ(t.listTile.minTileHeight, 28);

  EXPECT_EQ(t.checkDensity, VisualDensity::compact);
  EXPECT_TRUE(t.checkShrinkWrap);

  EXPECT_EQ(t.tooltip.padding, (Padding{8, 4}));
  EXPECT_EQ(t.tooltip.text, t.textTheme.labelMedium.withColor(t.colorScheme.onInverseSurface));
  EXPECT_EQ(t.tooltip.waitMs, 500);

  EXPECT_EQ(t.dialog.insetPadding, (Padding{16, 24}));
  EXPECT_EQ(t.dialog.title, t.textTheme.titleLarge.withWeight(600).withColor(t.colorScheme.onSurface));
  EXPECT_EQ(t.dialog.content, t.textTheme.bodyMedium.withColor(t.colorScheme.onSurface));
  EXPECT_EQ(t.dialog.actionsPadding, (std::array<double, 4>{16, 0, 16, 16}));

  EXPECT_EQ(t.snackBar.content, t.textTheme.bodyMedium.withColor(t.colorScheme.onInverseSurface));

  EXPECT_EQ(t.segmentedButton.density, VisualDensity::compact);
  EXPECT_TRUE(t.segmentedButton.shrinkWrap);
  EXPECT_EQ(t.segmentedButton.text, t.textTheme.labelLarge);

  EXPECT_EQ(t.chip.label, t.textTheme.labelMedium.withColor(t.colorScheme.onSurface));
  EXPECT_EQ(t.chip.secondaryLabel, t.textTheme.labelMedium.withColor(t.colorScheme.onSurface));

  EXPECT_EQ(t.menuButton.text, t.textTheme.bodyMedium);
  EXPECT_EQ(t.menuButton.padding, (Padding{12, 0}));
  EXPECT_DOUBLE_EQ(t.menuButton.minWidth, 0);
  EXPECT_DOUBLE_EQ(t.menuButton.minHeight, 28);
  EXPECT_DOUBLE_EQ(t.menuButton.iconSize, 16);
  EXPECT_DOUBLE_EQ(t.menuVerticalPadding, 4);
}

TEST(ThemeFactoryTest, ButtonAndBarSettings) {
  const ThemeData t = buildCreamTheme();
  for (const ButtonStyle* b : {&t.filledButton, &t.outlinedButton, &t.textButton}) {
    EXPECT_DOUBLE_EQ(b->minHeight, 28);
    EXPECT_EQ(b->padding, (Padding{12, 0}));
    ASSERT_TRUE(b->text.has_value());
    EXPECT_EQ(b->text->weight, 600);
    EXPECT_DOUBLE_EQ(b->text->size, 13);
    EXPECT_DOUBLE_EQ(b->iconSize, 16);
    EXPECT_TRUE(b->shrinkWrap);
    EXPECT_EQ(b->density, VisualDensity::standard);
  }
  EXPECT_DOUBLE_EQ(t.iconButton.minWidth, 28);
  EXPECT_DOUBLE_EQ(t.iconButton.minHeight, 28);
  EXPECT_EQ(t.iconButton.maxSize, 28);
  EXPECT_EQ(t.iconButton.padding, (Padding{0, 0}));
  EXPECT_DOUBLE_EQ(t.iconButton.iconSize, 18);

  EXPECT_EQ(t.appBar.background.alpha(), 0);
  EXPECT_DOUBLE_EQ(t.appBar.elevation, 0);
  EXPECT_FALSE(t.appBar.centerTitle);
  EXPECT_EQ(t.appBar.title.weight, 700);
  EXPECT_DOUBLE_EQ(t.appBar.title.size, 15);
  EXPECT_DOUBLE_EQ(t.card.border.radius, 4);
  EXPECT_DOUBLE_EQ(t.card.elevation, 0);
  EXPECT_DOUBLE_EQ(t.card.margin, 0);
  EXPECT_DOUBLE_EQ(t.popupMenu.verticalPadding, 4);
  EXPECT_DOUBLE_EQ(t.popupMenu.iconSize, 16);
}

TEST(ThemeFactoryTest, BuildersReturnEqualFreshValues) {
  EXPECT_EQ(buildHighContrastTheme(), buildHighContrastTheme());
  EXPECT_NE(buildDarkerTheme(), buildTrueBlackTheme());
}

}  // namespace
}  // namespace lumarex
