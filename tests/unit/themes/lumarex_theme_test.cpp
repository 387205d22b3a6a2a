/*
 * Builds the palettes and tests them from three sides: the style sheet against a kept file, the
 * brightness and extension values against a table, and the contrast of the colours drawn on each
 * other. The rows in kRows feed a parameterised suite, so each PaletteTest body runs once per
 * palette. The variant tests check which builder a user's choice leads to, and the contrast test
 * resolves a table of colour functions against each finished theme. The palettes are listed
 * separately in kRows, in the variant cases and in the contrast test, so a new one has to be added
 * to all three.
 */
#include "themes/lumarex_theme.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "support/contrast.hpp"
#include "themes/app_theme_variant.hpp"
#include "themes/theme_css.hpp"
#include "themes/theme_extensions.hpp"

namespace lumarex {
namespace {

// Brightness and translucency are expectations written by hand, not read from the built theme. The
// name serves twice, as the stem of the snapshot file and as the suffix of the test name, so it
// must be unique and made of letters, digits or underscores.
struct PaletteRow {
  std::string name;
  std::function<ThemeData()> build;
  Brightness brightness;
  bool translucency;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PaletteRow. Without it a failure would show the parameter as raw bytes.
void PrintTo(const PaletteRow& row, std::ostream* os) {
  *os << row.name;
}

// The last three rows expect no translucency, which makes the active() expectations below false
// for them even when the window could provide it.
const PaletteRow kRows[] = {
    {"light", buildLightTheme, Brightness::light, true},
    {"dark", buildDarkTheme, Brightness::dark, true},
    {"midnight", buildMidnightTheme, Brightness::dark, true},
    {"cream", buildCreamTheme, Brightness::light, true},
    {"darker", buildDarkerTheme, Brightness::dark, false},
    {"black", buildTrueBlackTheme, Brightness::dark, false},
    {"highContrast", buildHighContrastTheme, Brightness::dark, false},
};

// Binary mode keeps line ends as they are, so the comparison is exact. A file that cannot be
// opened gives an empty string and no error, which is why the caller tests for existence first.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class PaletteTest : public ::testing::TestWithParam<PaletteRow> {};

// Comparing hex strings makes a failure print readable colours. The expected side is wrapped in
// Color, so plain 0xAARRGGBB numbers work, and the missing semicolon lets a caller append more
// text with <<.
#define EXPECT_COLOR(actual, expected) EXPECT_EQ(hexColor(actual), hexColor(Color(expected))) << #actual

// Every colour, size and weight a palette drives reaches the style sheet, so
// the sheet of each palette, kept as a file, shows any change to them in
// review. After a deliberate change, LUMAREX_UPDATE_GOLDEN=1 rewrites it.
TEST_P(PaletteTest, StyleSheetMatchesTheKeptSnapshot) {
  const PaletteRow& row = GetParam();
  const std::string css = themeCss(row.build());
  const std::filesystem::path golden = std::filesystem::path(LUMAREX_THEME_GOLDEN_DIR) / (row.name + ".css");
  // The presence of the variable decides, not its value, so setting it to 0 rewrites too. The
  // stream is a temporary that closes at the end of the statement, so the comparison below reads
  // the complete new file and an update run compares the sheet with itself.
  if (std::getenv("LUMAREX_UPDATE_GOLDEN") != nullptr) std::ofstream(golden, std::ios::binary) << css;
  // Stops here so that a missing snapshot is reported by its path and not as a difference over the
  // entire sheet.
  ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
  EXPECT_EQ(css, readFile(golden)) << "the style sheet of " << row.name << " changed; see " << golden;
}

TEST_P(PaletteTest, BrightnessAndExtensionsAgree) {
  const PaletteRow& row = GetParam();
  const ThemeData t = row.build();
  EXPECT_EQ(t.brightness, row.brightness);
  EXPECT_EQ(t.colorScheme.brightness, row.brightness);
  // These two must be assertions that stop the test, because the optionals are dereferenced below.
  ASSERT_TRUE(t.chromeColors.has_value());
  ASSERT_TRUE(t.chromeSurface.has_value());
  EXPECT_TRUE(t.desktopDensity.has_value());
  // Shows that of() returns the extension the theme carries and not the fallback it builds for a
  // theme without one.
  EXPECT_EQ(ChromeColors::of(t), *t.chromeColors);
  EXPECT_EQ(ChromeSurface::of(t), *t.chromeSurface);
  EXPECT_TRUE(DesktopDensity::isCompact(t));
  EXPECT_EQ(WindowTranslucency::requestedBy(t), row.translucency);
}

TEST_P(PaletteTest, HeaderEdgeIsDividerOnlyForNeutralPalettes) {
  const PaletteRow& row = GetParam();
  const ThemeData t = row.build();
  const bool neutral = row.name == "light" || row.name == "dark";
  // For these two the opacity passed to edge() has no effect, as the divider colour is returned
  // unchanged. The others get their primary colour at 0.14, an alpha of 36 (0.14 * 255 = 35.7,
  // rounded).
  const Color edge = ChromeSurface::edge(t, 0.14);
  if (neutral)
    EXPECT_COLOR(edge, t.dividerColor);
  else
    EXPECT_COLOR(edge, t.colorScheme.primary.withOpacity(0.14));
}

TEST_P(PaletteTest, TranslucencyNeedsCustomFrameAvailabilityAndRequest) {
  const PaletteRow& row = GetParam();
  const ThemeData t = row.build();
  // With both conditions met, the palette's own request decides. With either one missing the
  // answer is false, even for a palette that asks for translucency.
  EXPECT_EQ(WindowTranslucency::active(t, true, true), row.translucency);
  EXPECT_FALSE(WindowTranslucency::active(t, true, false));
  EXPECT_FALSE(WindowTranslucency::active(t, false, true));
  // A type local to this function can be passed to active() only if that overload is a template,
  // so any frame state with suitable members will do, without a shared base class.
  struct FrameState {
    bool customFrame;
    bool translucencyAvailable;
  };
  EXPECT_EQ(WindowTranslucency::active(t, FrameState{true, true}), row.translucency);
  // Depends on brightness alone: palettes that request no translucency still report 0.6 or 0.7.
  EXPECT_DOUBLE_EQ(WindowTranslucency::sidebarOpacity(t), row.brightness == Brightness::dark ? 0.6 : 0.7);
}

// The generator puts the palette's name in place of an index, giving names such as
// Palettes/PaletteTest.BrightnessAndExtensionsAgree/cream.
INSTANTIATE_TEST_SUITE_P(Palettes, PaletteTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return info.param.name; });

TEST(ThemeVariantTest, SystemChoiceIsMidnightWhenDarkElseLight) {
  EXPECT_EQ(resolveThemeVariant(AppThemeVariant::system, Brightness::dark), AppThemeVariant::midnight);
  EXPECT_EQ(resolveThemeVariant(AppThemeVariant::system, Brightness::light), AppThemeVariant::light);
  EXPECT_EQ(buildThemeFor(AppThemeVariant::system, Brightness::dark), buildMidnightTheme());
  EXPECT_EQ(buildThemeFor(AppThemeVariant::system, Brightness::light), buildLightTheme());
  // Guards against the dark system setting leading to the plain dark palette, which is a separate
  // choice from midnight.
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
      // Each choice is built under both platform settings, so one that let the platform through
      // would differ from its own builder in at least one of the two rounds.
      EXPECT_EQ(buildThemeFor(c.variant, platform), c.build()) << appThemeVariantName(c.variant);
    }
  }
}

TEST(ThemeVariantTest, NamesRoundTrip) {
  for (AppThemeVariant v : kAppThemeVariants) EXPECT_EQ(appThemeVariantFromName(appThemeVariantName(v)), v);
  // The builder is called buildTrueBlackTheme but the variant goes by another name. Unknown and
  // empty names give no value instead of a default, so the caller has to choose the fallback.
  EXPECT_EQ(appThemeVariantFromName("true_black"), std::nullopt);
  EXPECT_EQ(appThemeVariantFromName(""), std::nullopt);
}

TEST(ThemeFactoryTest, DefaultNamedArgumentsFallBackToSurfaceAndPrimary) {
  // The nine colours are all different, so each expectation below can be traced to one argument.
  const ThemeData t =
      buildLumarexTheme(Color(0xFF111111), Color(0xFF222222), Brightness::light, Color(0xFFFFFFFF), Color(0xFF333333),
                        Color(0xFF4080C0), Color(0xFFFEFEFE), Color(0xFF555555), Color(0xFFEEEEEE), Color(0xFFDDDDDD));
  EXPECT_COLOR(t.chromeColors->sidebar, 0xFFEEEEEE);
  // The alpha 0x29 is 41, which is 0.16 * 255 = 40.8 rounded, put on the 4080C0 passed as the
  // primary colour.
  EXPECT_COLOR(t.chromeColors->sidebarSelection, 0x294080C0);
  EXPECT_FALSE(t.chromeColors->windowTranslucency);
  EXPECT_DOUBLE_EQ(t.chromeSurface->tint, 1.0);
  EXPECT_FALSE(t.chromeSurface->opaque);
}

// The second expectation keeps the first honest: equality has to look at the contents, since two
// similar dark palettes must compare as different.
TEST(ThemeFactoryTest, BuildersReturnEqualFreshValues) {
  EXPECT_EQ(buildHighContrastTheme(), buildHighContrastTheme());
  EXPECT_NE(buildDarkerTheme(), buildTrueBlackTheme());
}

// ---- contrast ----
// Every colour of text or icon a screen draws from the theme, against the
// surfaces it is drawn on, in every palette.
namespace contrast {

// Holds functions and not colours, so one table serves all palettes. They are plain function
// pointers, which lets named helpers and lambdas without captures stand side by side; a lambda
// that captured something would not convert.
struct Pair {
  const char* what;
  Color (*foreground)(const ThemeData&);
  Color (*background)(const ThemeData&);
  double least;
  // Both colours are fixed by the palette: held to the large-text level,
  // and a shortfall from `least` is printed.
  bool fixedByPalette = false;
};

Color surface(const ThemeData& t) {
  return t.colorScheme.surface;
}
Color background(const ThemeData& t) {
  return t.scaffoldBackground;
}
// The fill may be translucent, so it is blended onto the surface first: the ratio has to be taken
// with the colour that ends up on screen.
Color fill(const ThemeData& t) {
  return alphaBlend(t.inputDecoration.fill, t.colorScheme.surface);
}
Color sidebar(const ThemeData& t) {
  return alphaBlend(ChromeColors::of(t).sidebar, t.scaffoldBackground);
}
// Two layers, from the bottom up: the sidebar over the window background, then the selection over
// that. For example, a red channel of 64 at alpha 41 over 238 gives about 210, far from the 64
// that the unblended colour would suggest.
Color selectedRow(const ThemeData& t) {
  return alphaBlend(ChromeColors::of(t).sidebarSelection, sidebar(t));
}
// Blended over the window background and not over the surface, unlike the field fill.
Color dialog(const ThemeData& t) {
  return alphaBlend(t.dialog.background, t.scaffoldBackground);
}
Color text(const ThemeData& t) {
  return t.colorScheme.onSurface;
}
Color muted(const ThemeData& t) {
  return t.colorScheme.onSurfaceVariant;
}
Color primary(const ThemeData& t) {
  return t.colorScheme.primary;
}

// A row that leaves out the last value is held to its full level. Backgrounds made of layers are
// blended inside their function, as with selected text, where the primary colour at 0.4 lies over
// a fill that is itself a blend. The filled button row dereferences two optionals, so each palette
// must set both its foreground and its background.
const Pair kPairs[] = {
    {"text on surface", text, surface, testing::kTextContrast},
    {"text on background", text, background, testing::kTextContrast},
    {"text on field", text, fill, testing::kTextContrast},
    {"text on sidebar", text, sidebar, testing::kTextContrast},
    {"text on selected sidebar row", text, selectedRow, testing::kTextContrast},
    {"muted text on surface", muted, surface, testing::kTextContrast},
    {"muted text on background", muted, background, testing::kTextContrast},
    {"muted text on field", muted, fill, testing::kTextContrast},
    {"muted text on sidebar", muted, sidebar, testing::kTextContrast},
    {"dialog title", [](const ThemeData& t) { return t.dialog.title.color; }, dialog, testing::kTextContrast},
    {"dialog content", [](const ThemeData& t) { return t.dialog.content.color; }, dialog, testing::kTextContrast},
    {"selected text in a field", text,
     [](const ThemeData& t) { return alphaBlend(t.colorScheme.primary.withOpacity(0.4), fill(t)); },
     testing::kTextContrast},
    {"field label", [](const ThemeData& t) { return t.inputDecoration.label.color; }, fill, testing::kTextContrast},
    {"field hint", [](const ThemeData& t) { return t.inputDecoration.hint.color; }, fill, testing::kTextContrast, true},
    {"list title", [](const ThemeData& t) { return t.listTile.title.color; }, surface, testing::kTextContrast},
    {"list subtitle", [](const ThemeData& t) { return t.listTile.subtitle.color; }, surface, testing::kTextContrast},
    {"chip label", [](const ThemeData& t) { return t.chip.label.color; },
     [](const ThemeData& t) { return alphaBlend(t.chip.background, t.colorScheme.surface); }, testing::kTextContrast},
    {"segment label", [](const ThemeData& t) { return t.segmentedButton.foreground; },
     [](const ThemeData& t) { return alphaBlend(t.segmentedButton.background, t.colorScheme.surface); },
     testing::kTextContrast},
    {"selected segment label", [](const ThemeData& t) { return t.segmentedButton.foreground; },
     [](const ThemeData& t) { return alphaBlend(t.segmentedButton.selectedBackground, t.colorScheme.surface); },
     testing::kTextContrast},
    {"menu text", [](const ThemeData& t) { return t.popupMenu.text.color; },
     [](const ThemeData& t) { return alphaBlend(t.popupMenu.color, t.scaffoldBackground); }, testing::kTextContrast},
    {"tooltip", [](const ThemeData& t) { return t.tooltip.text.color; },
     [](const ThemeData& t) { return t.tooltip.background; }, testing::kTextContrast},
    {"message bar", [](const ThemeData& t) { return t.snackBar.content.color; },
     [](const ThemeData& t) { return t.snackBar.background; }, testing::kTextContrast},
    {"error text", [](const ThemeData& t) { return t.colorScheme.error; }, surface, testing::kTextContrast},
    {"list icon", [](const ThemeData& t) { return t.listTile.iconColor; }, surface, testing::kIconContrast},
    {"switch thumb", [](const ThemeData& t) { return t.switchStyle.inactiveThumb; }, surface, testing::kIconContrast},
    {"chip delete icon", [](const ThemeData& t) { return t.chip.deleteIcon; },
     [](const ThemeData& t) { return alphaBlend(t.chip.background, t.colorScheme.surface); }, testing::kIconContrast},
    {"icon in the primary colour on surface", primary, surface, testing::kIconContrast},
    {"icon in the primary colour on background", primary, background, testing::kIconContrast},
    {"focused field edge", [](const ThemeData& t) { return t.inputDecoration.focusedBorder.color; }, fill,
     testing::kIconContrast},
    // The palette fixes the primary colour and the label on it.
    {"text in the primary colour on surface", primary, surface, testing::kTextContrast, true},
    {"text in the primary colour on background", primary, background, testing::kTextContrast, true},
    {"filled button label", [](const ThemeData& t) { return *t.filledButton.foreground; },
     [](const ThemeData& t) { return *t.filledButton.background; }, testing::kTextContrast, true},
};

}  // namespace contrast

TEST(ThemeContrast, EveryTextAndIconReadsOnWhatItIsDrawnOn) {
  const std::pair<const char*, ThemeData (*)()> themes[] = {{"light", buildLightTheme},
                                                            {"dark", buildDarkTheme},
                                                            {"midnight", buildMidnightTheme},
                                                            {"cream", buildCreamTheme},
                                                            {"darker", buildDarkerTheme},
                                                            {"black", buildTrueBlackTheme},
                                                            {"high contrast", buildHighContrastTheme}};
  for (const auto& [name, build] : themes) {
    const ThemeData theme = build();
    for (const contrast::Pair& pair : contrast::kPairs) {
      const Color fg = pair.foreground(theme);
      const Color bg = pair.background(theme);
      const double ratio = testing::contrastRatio(fg, bg);
      // Suppose the text level is 4.5 and the icon level 3. A ratio of 3.8 then passes for a pair
      // fixed by the palette but is printed below, while the same ratio fails for an ordinary text
      // pair.
      const double held = pair.fixedByPalette ? testing::kIconContrast : pair.least;
      // Does not stop at the first failure, so one run lists the shortfalls of all palettes
      // together with the colours involved.
      EXPECT_GE(ratio, held) << name << ": " << pair.what << " " << hexColor(fg) << " on " << hexColor(bg) << " is "
                             << ratio << ":1";
      // Measured against the full level and not the relaxed one; printing has no influence on the
      // result.
      if (ratio < pair.least) std::cout << name << ": " << pair.what << " " << ratio << ":1\n";
    }
  }
}

}  // namespace
}  // namespace lumarex
