/*
 * Describes a finished theme as plain values: small style records per component, gathered in
 * ThemeData together with the colour scheme, the text roles and optional extensions. Code that
 * builds a theme fills these records, and themeCss and the lookups in the extension types read
 * them. Records nest by value, so copying a theme copies all of its settings and comparing two
 * compares every field.
 */
#pragma once

#include <array>
#include <optional>

#include "themes/brightness.hpp"
#include "themes/color.hpp"
#include "themes/color_scheme.hpp"
#include "themes/text_theme.hpp"
#include "themes/theme_extensions.hpp"

namespace lumarex {

enum class VisualDensity { standard, compact };

// Horizontal comes first in brace lists: {16, 24} means 16 at the sides and 24 above and below.
struct Padding {
  double horizontal = 0;
  double vertical = 0;
  bool operator==(const Padding&) const = default;
};

// The defaults of 1 wide and radius 4 apply wherever a builder sets only the colour.
struct Border {
  Color color;
  double width = 1;
  double radius = 4;
  bool operator==(const Border&) const = default;
};

struct ButtonStyle {
  // An empty colour is a choice of its own: themeCss then draws no fill or a transparent border,
  // and writes no text colour.
  std::optional<Color> background;
  std::optional<Color> foreground;
  std::optional<Color> side;
  double minWidth = 0;
  double minHeight = 28;
  std::optional<double> maxSize;
  Padding padding{12, 0};
  // When empty, themeCss writes no font for the button.
  std::optional<TextStyle> text;
  double iconSize = 16;
  bool shrinkWrap = true;
  VisualDensity density = VisualDensity::standard;
  bool operator==(const ButtonStyle&) const = default;
};

struct AppBarStyle {
  Color background;
  Color foreground;
  double elevation = 0;
  bool centerTitle = false;
  TextStyle title;
  bool operator==(const AppBarStyle&) const = default;
};

struct CardStyle {
  Color color;
  double elevation = 0;
  double margin = 0;
  Border border;
  bool operator==(const CardStyle&) const = default;
};

struct DialogStyle {
  Color background;
  Border border;
  Padding insetPadding{16, 24};
  TextStyle title;
  TextStyle content;
  // left, top, right, bottom
  std::array<double, 4> actionsPadding{16, 0, 16, 16};
  bool operator==(const DialogStyle&) const = default;
};

struct InputDecorationStyle {
  bool filled = true;
  Color fill;
  TextStyle label;
  TextStyle hint;
  // themeCss draws the focused width as the enabled border plus an inset shadow of the difference,
  // so focusedBorder should not be the thinner one.
  Border enabledBorder;
  Border focusedBorder;
  bool dense = false;
  bool operator==(const InputDecorationStyle&) const = default;
};

struct SegmentedButtonStyle {
  Color selectedBackground;
  Color background;
  Color foreground;
  Color side;
  TextStyle text;
  VisualDensity density = VisualDensity::standard;
  bool shrinkWrap = false;
  bool operator==(const SegmentedButtonStyle&) const = default;
};

struct ChipStyle {
  Color background;
  Color disabled;
  Color selected;
  Color deleteIcon;
  Color side;
  TextStyle label;
  TextStyle secondaryLabel;
  bool operator==(const ChipStyle&) const = default;
};

struct SwitchStyle {
  // While neither selected nor disabled; the rest are the toolkit's defaults.
  Color inactiveThumb;
  Color inactiveTrackOutline;
  bool operator==(const SwitchStyle&) const = default;
};

struct PopupMenuStyle {
  Color color;
  Border border;
  double verticalPadding = 4;
  TextStyle text;
  double iconSize = 16;
  bool operator==(const PopupMenuStyle&) const = default;
};

struct ListTileStyle {
  bool dense = true;
  Color iconColor;
  TextStyle title;
  TextStyle subtitle;
  double horizontalPadding = 12;
  double titleGap = 10;
  double minVerticalPadding = 4;
  double minLeadingWidth = 20;
  double minTileHeight = 28;
  bool operator==(const ListTileStyle&) const = default;
};

struct TooltipStyle {
  Padding padding{8, 4};
  TextStyle text;
  Color background;
  int waitMs = 500;
  bool operator==(const TooltipStyle&) const = default;
};

struct SnackBarStyle {
  TextStyle content;
  Color background;
  bool operator==(const SnackBarStyle&) const = default;
};

// One complete theme: the scheme, the text roles, the component settings and
// the three extensions of this app (absent in a theme not made by the factory).
struct ThemeData {
  bool thirdGenerationComponents = true;
  // The scheme carries a brightness too, and sidebarOpacity reads that one, so both should be set
  // alike.
  Brightness brightness = Brightness::light;
  ColorScheme colorScheme;
  TextTheme textTheme;
  Color scaffoldBackground;
  Color canvasColor;
  Color dividerColor;
  // Standard by default, although ButtonStyle and ListTileStyle already start at a height of 28;
  // compactness has to be set piece by piece.
  VisualDensity visualDensity = VisualDensity::standard;
  bool shrinkWrapTapTargets = false;
  double iconSize = 24;

  AppBarStyle appBar;
  CardStyle card;
  DialogStyle dialog;
  InputDecorationStyle inputDecoration;
  ButtonStyle filledButton;
  ButtonStyle outlinedButton;
  ButtonStyle textButton;
  ButtonStyle iconButton;
  ButtonStyle menuButton;
  SegmentedButtonStyle segmentedButton;
  ChipStyle chip;
  SwitchStyle switchStyle;
  PopupMenuStyle popupMenu;
  // themeCss uses this for the space above and below a menu's items.
  double menuVerticalPadding = 8;
  ListTileStyle listTile;
  VisualDensity checkDensity = VisualDensity::standard;
  bool checkShrinkWrap = false;
  TooltipStyle tooltip;
  SnackBarStyle snackBar;

  // Presence alone is the signal: DesktopDensity::isCompact only asks whether this holds a value.
  std::optional<DesktopDensity> desktopDensity;
  std::optional<ChromeSurface> chromeSurface;
  std::optional<ChromeColors> chromeColors;

  // Exact comparison, doubles included; an empty extension differs from one holding default
  // values.
  bool operator==(const ThemeData&) const = default;
};

}  // namespace lumarex
