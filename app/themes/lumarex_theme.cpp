/*
 * Builds complete ThemeData values in layers, where a later layer wins over an earlier one.
 * buildLumarexTheme seeds a scheme from the primary colour, overwrites the roles its palette
 * supplies, lets standardTheme fill in the components, replaces many of those settings and ends
 * with compactComponents. The palette builders differ only in the colours and options they pass to
 * it. buildSeededTheme stops after standardTheme.
 */
#include "themes/lumarex_theme.hpp"

namespace lumarex {

namespace {

constexpr Color kTransparent{0x00000000};

// The toolkit's own component settings for a scheme, before this app's.
ThemeData standardTheme(const ColorScheme& scheme, const TextTheme& text) {
  ThemeData t;
  t.brightness = scheme.brightness;
  t.colorScheme = scheme;
  t.textTheme = text;
  // Page and canvas start out as surface; buildLumarexTheme later gives both its separate
  // background colour.
  t.scaffoldBackground = scheme.surface;
  t.canvasColor = scheme.surface;
  t.dividerColor = scheme.outlineVariant;
  t.appBar = {scheme.surface, scheme.onSurface, 0, false, text.titleLarge};
  t.card = {scheme.surface, 1, 4, {scheme.outlineVariant, 0, 12}};
  t.dialog.background = scheme.surface;
  t.dialog.border = {scheme.outlineVariant, 0, 28};
  t.dialog.title = text.headlineSmall.withColor(scheme.onSurface);
  t.dialog.content = text.bodyMedium.withColor(scheme.onSurfaceVariant);
  // Braced values are matched by position, here and in the other component settings. Swapping two
  // of the same type, such as the label and hint styles, still compiles.
  t.inputDecoration = {false,
                       scheme.surfaceContainerHighest,
                       text.bodyLarge.withColor(scheme.onSurfaceVariant),
                       text.bodyLarge.withColor(scheme.onSurfaceVariant),
                       Border{scheme.outline, 1, 4},
                       Border{scheme.primary, 2, 4},
                       false};
  // Shared base for the five button styles below. Each takes a copy and then changes it, so a
  // common setting has to be made before the first copy.
  ButtonStyle button;
  button.minWidth = 64;
  button.minHeight = 40;
  button.padding = {24, 0};
  button.text = text.labelLarge;
  button.iconSize = 18;
  button.shrinkWrap = false;
  t.filledButton = button;
  t.filledButton.background = scheme.primary;
  t.filledButton.foreground = scheme.onPrimary;
  t.outlinedButton = button;
  t.outlinedButton.foreground = scheme.primary;
  t.outlinedButton.side = scheme.outline;
  t.textButton = button;
  t.textButton.padding = {12, 0};
  t.textButton.foreground = scheme.primary;
  t.iconButton = button;
  t.iconButton.minWidth = 40;
  t.iconButton.padding = {8, 8};
  t.iconButton.iconSize = 24;
  // Drops the label style copied from the base, leaving the icon button with no text style of its
  // own.
  t.iconButton.text.reset();
  t.menuButton = button;
  t.menuButton.minWidth = 0;
  t.menuButton.minHeight = 48;
  t.menuButton.text = text.labelLarge;
  t.segmentedButton = {scheme.secondaryContainer, kTransparent, scheme.onSurface, scheme.outline, text.labelLarge,
                       VisualDensity::standard,   false};
  t.chip = {kTransparent,
            scheme.onSurface.withOpacity(0.12),
            scheme.secondaryContainer,
            scheme.onSurfaceVariant,
            scheme.outline,
            text.labelLarge.withColor(scheme.onSurfaceVariant),
            text.labelLarge.withColor(scheme.onSurfaceVariant)};
  t.switchStyle = {scheme.outline, scheme.outline};
  t.popupMenu = {scheme.surfaceContainerHighest, Border{kTransparent, 0, 4}, 8,
                 text.bodyLarge.withColor(scheme.onSurface), 24};
  t.menuVerticalPadding = 8;
  t.listTile = {false,
                scheme.onSurfaceVariant,
                text.bodyLarge.withColor(scheme.onSurface),
                text.bodyMedium.withColor(scheme.onSurfaceVariant),
                16,
                16,
                8,
                40,
                56};
  t.tooltip = {{8, 4}, text.bodySmall.withColor(scheme.onInverseSurface), scheme.inverseSurface, 0};
  t.snackBar = {text.bodyMedium.withColor(scheme.onInverseSurface), scheme.inverseSurface};
  return t;
}

}  // namespace

// Changes sizes only; weights and colours stay as passed in. Roles may share a size: titleMedium,
// both larger body roles and labelLarge are all 13. It has to run before standardTheme, which
// builds the component text styles from these roles.
TextTheme desktopTextSizes(TextTheme t) {
  t.displayLarge.size = 34;
  t.displayMedium.size = 28;
  t.displaySmall.size = 24;
  t.headlineLarge.size = 22;
  t.headlineMedium.size = 20;
  t.headlineSmall.size = 17;
  t.titleLarge.size = 15;
  t.titleMedium.size = 13;
  t.titleSmall.size = 12;
  t.bodyLarge.size = 13;
  t.bodyMedium.size = 13;
  t.bodySmall.size = 11;
  t.labelLarge.size = 13;
  t.labelMedium.size = 11;
  t.labelSmall.size = 10;
  return t;
}

// Tightens a finished theme and returns the changed copy. As the last step of buildLumarexTheme it
// decides the final value of whatever it sets, so editing the same setting earlier has no effect
// there. Fields it leaves alone, such as the tooltip and snack bar backgrounds, pass through.
ThemeData compactComponents(ThemeData theme, const TextTheme& text, Color mutedText) {
  const ColorScheme& scheme = theme.colorScheme;
  theme.visualDensity = VisualDensity::compact;
  theme.shrinkWrapTapTargets = true;
  theme.iconSize = 18;

  theme.inputDecoration.label = text.bodyMedium.withColor(mutedText);
  theme.inputDecoration.hint = text.bodyMedium.withColor(mutedText.withOpacity(0.9));

  // Replaces the whole list tile, so nothing from standardTheme's version remains.
  theme.listTile = {
      true, mutedText, text.bodyMedium.withColor(scheme.onSurface), text.bodySmall.withColor(mutedText), 12, 10, 4,
      20,   28};

  theme.checkDensity = VisualDensity::compact;
  theme.checkShrinkWrap = true;

  theme.tooltip.padding = {8, 4};
  theme.tooltip.text = text.labelMedium.withColor(scheme.onInverseSurface);
  theme.tooltip.waitMs = 500;

  theme.dialog.insetPadding = {16, 24};
  // Takes over from the larger headlineSmall title: with the desktop sizes the title goes from 17
  // to 15, at weight 600.
  theme.dialog.title = text.titleLarge.withWeight(600).withColor(scheme.onSurface);
  theme.dialog.content = text.bodyMedium.withColor(scheme.onSurface);
  theme.dialog.actionsPadding = {16, 0, 16, 16};

  theme.snackBar.content = text.bodyMedium.withColor(scheme.onInverseSurface);

  theme.segmentedButton.density = VisualDensity::compact;
  theme.segmentedButton.shrinkWrap = true;
  theme.segmentedButton.text = text.labelLarge;

  theme.chip.label = text.labelMedium.withColor(scheme.onSurface);
  theme.chip.secondaryLabel = text.labelMedium.withColor(scheme.onSurface);

  ButtonStyle menuButton;
  menuButton.text = text.bodyMedium;
  menuButton.padding = {12, 0};
  menuButton.minWidth = 0;
  menuButton.minHeight = 28;
  menuButton.iconSize = 16;
  // The one setting carried over from the incoming style, so it must be read before the assignment
  // below replaces that style. Through buildLumarexTheme it is the false set in standardTheme.
  menuButton.shrinkWrap = theme.menuButton.shrinkWrap;
  menuButton.density = VisualDensity::standard;
  theme.menuButton = menuButton;

  theme.menuVerticalPadding = 4;
  return theme;
}

// Nine of the parameters are Colors, and their order does not follow the scheme's: secondary and
// border come first, primary sixth. The compiler will not notice two swapped arguments, so check
// each call against this list.
ThemeData buildLumarexTheme(Color secondary, Color border, Brightness brightness, Color onPrimary, Color text,
                            Color primary, Color background, Color mutedText, Color surface, Color fill,
                            const LumarexThemeOptions& options) {
  // 1. The scheme.
  ColorScheme scheme = seededColorScheme(primary, brightness);
  // Seeding moves primary to a fixed lightness and caps its saturation, so the exact palette
  // colours are put back here. Roles not listed, such as the containers, the tertiary family and
  // the errors, keep their seeded values.
  scheme.primary = primary;
  scheme.onPrimary = onPrimary;
  scheme.secondary = secondary;
  // Text on secondary shares the onPrimary colour, so a palette needs an onPrimary that reads on
  // both.
  scheme.onSecondary = onPrimary;
  scheme.surface = surface;
  scheme.onSurface = text;
  scheme.onSurfaceVariant = mutedText;
  scheme.outline = border;
  // Without this the tint would keep the seeded primary rather than the palette's.
  scheme.surfaceTint = primary;

  // 2. The text roles.
  TextTheme textTheme = desktopTextSizes(defaultTextTheme(text));

  // Scheme and text roles must be final by now, because the component colours and styles are taken
  // from them here.
  ThemeData t = standardTheme(scheme, textTheme);

  // 3. The extensions.
  t.desktopDensity = DesktopDensity{};
  t.chromeSurface = options.chrome;
  // An option left empty falls back to the palette: the sidebar takes surface, and the selection
  // takes primary at alpha 41 (255 * 0.16 = 40.8).
  t.chromeColors =
      ChromeColors{options.sidebar.value_or(surface), options.sidebarSelection.value_or(primary.withOpacity(0.16)),
                   options.windowTranslucency};

  // 4. The component settings.
  const Border outlined{border, 1, 4};
  t.appBar = {kTransparent, text, 0, false, textTheme.titleLarge.withWeight(700)};
  t.card = {surface, 0, 0, outlined};
  // withOpacity replaces the alpha instead of scaling it: a surface of 0xFFF7F7F7 becomes
  // 0xE6F7F7F7.
  t.dialog.background = surface.withOpacity(0.9);
  t.dialog.border = outlined;
  t.inputDecoration = {true,
                       fill,
                       TextStyle{textTheme.bodyLarge.size, 400, mutedText},
                       TextStyle{textTheme.bodyLarge.size, 400, mutedText.withOpacity(0.9)},
                       outlined,
                       Border{primary, 1.2, 4},
                       false};

  // Base for the outlined and text buttons below, which keep its height, padding and weight 600
  // label and change only colours and the side line.
  ButtonStyle filled;
  filled.background = primary;
  filled.foreground = onPrimary;
  filled.minWidth = 0;
  filled.minHeight = 28;
  filled.padding = {12, 0};
  filled.text = textTheme.labelLarge.withWeight(600);
  filled.iconSize = 16;
  filled.shrinkWrap = true;
  filled.density = VisualDensity::standard;
  t.filledButton = filled;

  ButtonStyle outlinedButton = filled;
  outlinedButton.background.reset();
  outlinedButton.foreground = text;
  outlinedButton.side = border;
  t.outlinedButton = outlinedButton;

  ButtonStyle textButton = filled;
  textButton.background.reset();
  // With both colours cleared the text button carries none of its own, unlike standardTheme's,
  // which uses primary.
  textButton.foreground.reset();
  t.textButton = textButton;

  // Starts from a fresh style instead of filled, so primary and the label text are not carried
  // over. Equal minimum and maximum sizes of 28 fix the button's size around the 18 icon.
  ButtonStyle iconButton;
  iconButton.minWidth = 28;
  iconButton.minHeight = 28;
  iconButton.maxSize = 28;
  iconButton.padding = {0, 0};
  iconButton.iconSize = 18;
  iconButton.shrinkWrap = true;
  iconButton.density = VisualDensity::standard;
  t.iconButton = iconButton;

  // compactComponents sets the density, shrinkWrap and text of this style again, so change those
  // there.
  t.segmentedButton = {primary.withOpacity(0.24), fill, text, border, textTheme.labelLarge,
                       VisualDensity::standard,   false};
  // The two label styles do not last: compactComponents replaces them with labelMedium, size 11
  // instead of 13.
  t.chip = {fill,
            fill,
            primary.withOpacity(0.18),
            mutedText,
            border,
            textTheme.labelLarge.withColor(text),
            textTheme.labelLarge.withColor(text)};
  t.switchStyle = {mutedText, mutedText.withOpacity(0.6)};
  t.popupMenu = {surface, outlined, 4, textTheme.bodyMedium.withColor(text), 16};

  // 5. The theme.
  t.thirdGenerationComponents = true;
  t.brightness = brightness;
  // Background is kept apart from surface so that panels can differ from the page: the light
  // palette puts 0xFFF7F7F7 surfaces on a white page.
  t.scaffoldBackground = background;
  t.canvasColor = background;
  t.dividerColor = border;

  // 6. The compact form.
  return compactComponents(t, textTheme, mutedText);
}

// Keeps the default text sizes and the standard component measurements. The desktop density,
// chrome settings and compact form belong to buildLumarexTheme and are not applied here.
ThemeData buildSeededTheme(Color seed, Brightness brightness) {
  const ColorScheme scheme = seededColorScheme(seed, brightness);
  return standardTheme(scheme, defaultTextTheme(scheme.onSurface));
}

// Border, text and muted text are black at partial alpha, so their final tone depends on what lies
// beneath. The border's 0x21 is 33/255, about 13 percent.
ThemeData buildLightTheme() {
  return buildLumarexTheme(Color(0xFF32ADE6), Color(0x21000000), Brightness::light, Color(0xFFFFFFFF),
                           Color(0xDB000000), Color(0xFF007AFF), Color(0xFFFFFFFF), Color(0x94000000),
                           Color(0xFFF7F7F7), Color(0xFFF0F0F1),
                           {.chrome = {0.0, false},
                            .sidebar = Color(0xFFEBEBEC),
                            .sidebarSelection = Color(0xFF000000).withOpacity(0.08),
                            .windowTranslucency = true});
}

// buildThemeFor comes here only for an explicit dark choice, since system resolves to midnight on
// a dark platform. Text is white at alpha 0xE0, about 88 percent, while the border is opaque.
ThemeData buildDarkTheme() {
  return buildLumarexTheme(Color(0xFF64D2FF), Color(0xFF38383A), Brightness::dark, Color(0xFFFFFFFF), Color(0xE0FFFFFF),
                           Color(0xFF0A84FF), Color(0xFF1E1E1F), Color(0x8CFFFFFF), Color(0xFF2C2C2E),
                           Color(0xFF3A3A3C),
                           {.chrome = {0.0, false},
                            .sidebar = Color(0xFF262628),
                            .sidebarSelection = Color(0xFFFFFFFF).withOpacity(0.11),
                            .windowTranslucency = true});
}

// The theme that system gives on a dark platform. Muted text ends up as 0xD6D8E0EA, because 255 *
// 0.84 rounds to 214.
ThemeData buildMidnightTheme() {
  return buildLumarexTheme(Color(0xFF70D6FF), Color(0xFF263149), Brightness::dark, Color(0xFFFFFFFF), Color(0xFFF4F7FB),
                           Color(0xFF2965F1), Color(0xFF0F1522), Color(0xFFD8E0EA).withOpacity(0.84), Color(0xFF141B2A),
                           Color(0xFF1A2335), {.sidebar = Color(0xFF111826), .windowTranslucency = true});
}

// Shares primary and secondary with midnight, but passes light brightness, so the seeded roles
// come out in their light tones. All its palette colours are opaque.
ThemeData buildCreamTheme() {
  return buildLumarexTheme(Color(0xFF70D6FF), Color(0xFFDFD5C1), Brightness::light, Color(0xFFFFFFFF),
                           Color(0xFF2B251C), Color(0xFF2965F1), Color(0xFFFBF7EE), Color(0xFF6B6050),
                           Color(0xFFF8F3E8), Color(0xFFEFE8DA),
                           {.sidebar = Color(0xFFF1EADC), .windowTranslucency = true});
}

// The page is pure black and surfaces are slightly lighter, which sets panels apart from it. It
// passes no options, so the defaults of LumarexThemeOptions apply.
ThemeData buildDarkerTheme() {
  return buildLumarexTheme(Color(0xFF70D6FF), Color(0xFF1D2430), Brightness::dark, Color(0xFFFFFFFF), Color(0xFFF4F7FB),
                           Color(0xFF2965F1), Color(0xFF000000), Color(0xFFD8E0EA).withOpacity(0.80), Color(0xFF0B0E13),
                           Color(0xFF12161D));
}

// Page and surface are both pure black, so panels stand out only by the 0xFF2A2A2A border and the
// 0xFF0A0A0A fill.
ThemeData buildTrueBlackTheme() {
  return buildLumarexTheme(Color(0xFF70D6FF), Color(0xFF2A2A2A), Brightness::dark, Color(0xFFFFFFFF), Color(0xFFF4F7FB),
                           Color(0xFF2965F1), Color(0xFF000000), Color(0xFFD8E0EA).withOpacity(0.80), Color(0xFF000000),
                           Color(0xFF0A0A0A), {.chrome = {0.0, true}});
}

// Primary and secondary are both bright here, so onPrimary is black, unlike the white of the other
// palettes. The border is nearly as bright as primary.
ThemeData buildHighContrastTheme() {
  return buildLumarexTheme(Color(0xFFFFD740), Color(0xFF6CD4FF), Brightness::dark, Color(0xFF000000), Color(0xFFF8FBFF),
                           Color(0xFF70D6FF), Color(0xFF000814), Color(0xFFF8FBFF).withOpacity(0.88), Color(0xFF061A32),
                           Color(0xFF10203A));
}

}  // namespace lumarex
