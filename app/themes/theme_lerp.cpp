/*
 * Blends two themes into one for a fraction between them. lerpTheme deals with the two ends
 * itself, then builds one Lerp that carries the fraction, copies the nearer theme whole and
 * overwrites the fields that have values in between. The overloads in Lerp call each other from
 * whole styles down to single colours and numbers, so a call such as `l(x, y)` finds its rule from
 * the type of the field. A field that is not overwritten keeps the nearer side's value and jumps
 * half-way.
 */
#include "themes/theme_lerp.hpp"

#include <algorithm>
#include <cmath>

namespace lumarex {

namespace {

// Carries the one fraction that all the rules below share. lerpTheme returns early at 0 and 1, so
// neither end gets here.
struct Lerp {
  double t;

  Color operator()(Color a, Color b) const { return lerpColor(a, b, t); }
  double operator()(double a, double b) const { return lerpDouble(a, b, t); }
  // Font weights are kept to whole hundreds: the blend is divided by 100, rounded and multiplied
  // back. A blend of 475 gives 500; 550 gives 600, because lround takes halves away from zero.
  int weight(int a, int b) const { return static_cast<int>(std::lround(lerpDouble(a, b, t) / 100.0) * 100); }
  template <typename T>
  T pick(const T& a, const T& b) const {
    // At exactly 0.5 the second side already wins.
    return t < 0.5 ? a : b;
  }
  // Blends only when both sides hold a value. Otherwise the whole optional is picked, emptiness
  // included: with a colour in `a` and none in `b`, t = 0.4 gives the colour and t = 0.6 gives an
  // empty optional, with no fade towards an invented default.
  template <typename T>
  std::optional<T> optional(const std::optional<T>& a, const std::optional<T>& b) const {
    if (a && b) return (*this)(*a, *b);
    return pick(a, b);
  }

  // The values are passed by position, here and for Padding and Border, so their order must follow
  // that of the struct's members.
  TextStyle operator()(const TextStyle& a, const TextStyle& b) const {
    return {(*this)(a.size, b.size), weight(a.weight, b.weight), (*this)(a.color, b.color)};
  }
  Padding operator()(const Padding& a, const Padding& b) const {
    return {(*this)(a.horizontal, b.horizontal), (*this)(a.vertical, b.vertical)};
  }
  Border operator()(const Border& a, const Border& b) const {
    return {(*this)(a.color, b.color), (*this)(a.width, b.width), (*this)(a.radius, b.radius)};
  }
  // Starts from a default ButtonStyle, not from a copy of either side. Each field therefore has to
  // be set here: one left out would show its default during the animation and jump back at the
  // end.
  ButtonStyle operator()(const ButtonStyle& a, const ButtonStyle& b) const {
    ButtonStyle o;
    o.background = optional(a.background, b.background);
    o.foreground = optional(a.foreground, b.foreground);
    o.side = optional(a.side, b.side);
    o.minWidth = (*this)(a.minWidth, b.minWidth);
    o.minHeight = (*this)(a.minHeight, b.minHeight);
    o.maxSize = optional(a.maxSize, b.maxSize);
    o.padding = (*this)(a.padding, b.padding);
    o.text = optional(a.text, b.text);
    o.iconSize = (*this)(a.iconSize, b.iconSize);
    // These two have no value in between, so they switch with the rest of the picked fields.
    o.shrinkWrap = pick(a.shrinkWrap, b.shrinkWrap);
    o.density = pick(a.density, b.density);
    return o;
  }
  ColorScheme operator()(const ColorScheme& a, const ColorScheme& b) const {
    ColorScheme o;
    o.brightness = pick(a.brightness, b.brightness);
    // Pointers to members let one loop blend all the roles. As `o` starts from defaults, a new
    // colour role must be added to this list, or it would lose both sides' colour while the themes
    // blend.
    Color ColorScheme::*roles[] = {&ColorScheme::primary,
                                   &ColorScheme::onPrimary,
                                   &ColorScheme::primaryContainer,
                                   &ColorScheme::onPrimaryContainer,
                                   &ColorScheme::secondary,
                                   &ColorScheme::onSecondary,
                                   &ColorScheme::secondaryContainer,
                                   &ColorScheme::onSecondaryContainer,
                                   &ColorScheme::tertiary,
                                   &ColorScheme::onTertiary,
                                   &ColorScheme::tertiaryContainer,
                                   &ColorScheme::onTertiaryContainer,
                                   &ColorScheme::error,
                                   &ColorScheme::onError,
                                   &ColorScheme::errorContainer,
                                   &ColorScheme::onErrorContainer,
                                   &ColorScheme::surface,
                                   &ColorScheme::onSurface,
                                   &ColorScheme::onSurfaceVariant,
                                   &ColorScheme::surfaceContainerHighest,
                                   &ColorScheme::outline,
                                   &ColorScheme::outlineVariant,
                                   &ColorScheme::shadow,
                                   &ColorScheme::scrim,
                                   &ColorScheme::inverseSurface,
                                   &ColorScheme::onInverseSurface,
                                   &ColorScheme::inversePrimary,
                                   &ColorScheme::surfaceTint};
    for (auto role : roles) o.*role = (*this)(a.*role, b.*role);
    return o;
  }
  TextTheme operator()(const TextTheme& a, const TextTheme& b) const {
    TextTheme o;
    // The same scheme as for the colours, with whole text styles: each one goes through the
    // TextStyle overload, so its weight moves in steps while its size and colour glide.
    TextStyle TextTheme::*roles[] = {&TextTheme::displayLarge,  &TextTheme::displayMedium,  &TextTheme::displaySmall,
                                     &TextTheme::headlineLarge, &TextTheme::headlineMedium, &TextTheme::headlineSmall,
                                     &TextTheme::titleLarge,    &TextTheme::titleMedium,    &TextTheme::titleSmall,
                                     &TextTheme::bodyLarge,     &TextTheme::bodyMedium,     &TextTheme::bodySmall,
                                     &TextTheme::labelLarge,    &TextTheme::labelMedium,    &TextTheme::labelSmall};
    for (auto role : roles) o.*role = (*this)(a.*role, b.*role);
    return o;
  }
  // Unlike `optional`, this does not switch at the half when one side is empty. An extension only
  // `b` has is returned as it is, for each t that gets here.
  template <typename E>
  std::optional<E> extension(const std::optional<E>& a, const std::optional<E>& b) const {
    if (!a) return b;
    // A null pointer tells the extension's own lerp that the other side has none. The pointer
    // leads into `b` and is meant for this call only.
    return a->lerp(b ? &*b : nullptr, t);
  }
};

}  // namespace

ThemeData lerpTheme(const ThemeData& a, const ThemeData& b, double t) {
  // Fractions outside the range act as the nearest end: 1.2 gives `b` and -0.1 gives `a`.
  t = std::clamp(t, 0.0, 1.0);
  // The ends return the themes themselves, untouched by rounding or by the extension rule. An
  // extension only `b` has is thus absent at t = 0 and present from the first step after it.
  if (t == 0.0) return a;
  if (t == 1.0) return b;
  const Lerp l{t};
  ThemeData o = l.pick(a, b);  // every choice and flag, then the values in between
  o.colorScheme = l(a.colorScheme, b.colorScheme);
  o.textTheme = l(a.textTheme, b.textTheme);
  o.scaffoldBackground = l(a.scaffoldBackground, b.scaffoldBackground);
  o.canvasColor = l(a.canvasColor, b.canvasColor);
  o.dividerColor = l(a.dividerColor, b.dividerColor);
  o.iconSize = l(a.iconSize, b.iconSize);

  // Component styles with no overload in Lerp are blended field by field over the picked copy. A
  // new field that should glide needs its own line here; without one it jumps at t = 0.5.
  o.appBar.background = l(a.appBar.background, b.appBar.background);
  o.appBar.foreground = l(a.appBar.foreground, b.appBar.foreground);
  o.appBar.title = l(a.appBar.title, b.appBar.title);
  o.card.color = l(a.card.color, b.card.color);
  o.card.border = l(a.card.border, b.card.border);
  o.dialog.background = l(a.dialog.background, b.dialog.background);
  o.dialog.border = l(a.dialog.border, b.dialog.border);
  o.dialog.insetPadding = l(a.dialog.insetPadding, b.dialog.insetPadding);
  o.dialog.title = l(a.dialog.title, b.dialog.title);
  o.dialog.content = l(a.dialog.content, b.dialog.content);
  o.inputDecoration.fill = l(a.inputDecoration.fill, b.inputDecoration.fill);
  o.inputDecoration.label = l(a.inputDecoration.label, b.inputDecoration.label);
  o.inputDecoration.hint = l(a.inputDecoration.hint, b.inputDecoration.hint);
  o.inputDecoration.enabledBorder = l(a.inputDecoration.enabledBorder, b.inputDecoration.enabledBorder);
  o.inputDecoration.focusedBorder = l(a.inputDecoration.focusedBorder, b.inputDecoration.focusedBorder);
  // The five button styles have an overload of their own, which replaces the picked copy
  // completely.
  o.filledButton = l(a.filledButton, b.filledButton);
  o.outlinedButton = l(a.outlinedButton, b.outlinedButton);
  o.textButton = l(a.textButton, b.textButton);
  o.iconButton = l(a.iconButton, b.iconButton);
  o.menuButton = l(a.menuButton, b.menuButton);
  o.segmentedButton.selectedBackground = l(a.segmentedButton.selectedBackground, b.segmentedButton.selectedBackground);
  o.segmentedButton.background = l(a.segmentedButton.background, b.segmentedButton.background);
  o.segmentedButton.foreground = l(a.segmentedButton.foreground, b.segmentedButton.foreground);
  o.segmentedButton.side = l(a.segmentedButton.side, b.segmentedButton.side);
  o.segmentedButton.text = l(a.segmentedButton.text, b.segmentedButton.text);
  o.chip.background = l(a.chip.background, b.chip.background);
  o.chip.disabled = l(a.chip.disabled, b.chip.disabled);
  o.chip.selected = l(a.chip.selected, b.chip.selected);
  o.chip.deleteIcon = l(a.chip.deleteIcon, b.chip.deleteIcon);
  o.chip.side = l(a.chip.side, b.chip.side);
  o.chip.label = l(a.chip.label, b.chip.label);
  o.chip.secondaryLabel = l(a.chip.secondaryLabel, b.chip.secondaryLabel);
  o.switchStyle.inactiveThumb = l(a.switchStyle.inactiveThumb, b.switchStyle.inactiveThumb);
  o.switchStyle.inactiveTrackOutline = l(a.switchStyle.inactiveTrackOutline, b.switchStyle.inactiveTrackOutline);
  o.popupMenu.color = l(a.popupMenu.color, b.popupMenu.color);
  o.popupMenu.border = l(a.popupMenu.border, b.popupMenu.border);
  o.popupMenu.text = l(a.popupMenu.text, b.popupMenu.text);
  o.listTile.iconColor = l(a.listTile.iconColor, b.listTile.iconColor);
  o.listTile.title = l(a.listTile.title, b.listTile.title);
  o.listTile.subtitle = l(a.listTile.subtitle, b.listTile.subtitle);
  o.tooltip.text = l(a.tooltip.text, b.tooltip.text);
  o.tooltip.background = l(a.tooltip.background, b.tooltip.background);
  o.snackBar.content = l(a.snackBar.content, b.snackBar.content);
  o.snackBar.background = l(a.snackBar.background, b.snackBar.background);

  // Replaces what the pick put here: at t = 0.3 the copy comes from `a`, and an extension only `b`
  // has would be missing from it.
  o.desktopDensity = l.extension(a.desktopDensity, b.desktopDensity);
  o.chromeSurface = l.extension(a.chromeSurface, b.chromeSurface);
  o.chromeColors = l.extension(a.chromeColors, b.chromeColors);
  return o;
}

}  // namespace lumarex
