/*
 * Turns a ThemeData into one GTK style sheet held in a single string. themeCss resolves the chrome
 * colours, then walks the theme from named colours through text roles, buttons, fields, switches,
 * surfaces and lists to the sidebar and header bar, handing selectors and declarations to a Sheet
 * that appends them in call order. Small helpers format lengths, fonts and borders. The order of
 * the calls matters: between selectors of equal weight the later rule wins, and several state and
 * variant rules count on this.
 */
#include "themes/theme_css.hpp"

#include <cctype>
#include <utility>
#include <vector>

#include "themes/css_number.hpp"

namespace lumarex {

namespace {

// Lengths go through cssNumber, since a decimal comma from the process locale would break the
// declaration.
std::string px(double value) {
  return cssNumber(value) + "px";
}

// Leaves the colour out, so a widget given only these declarations keeps the colour it inherits or
// gets from another rule.
std::string font(const TextStyle& style) {
  return "font-size: " + px(style.size) + "; font-weight: " + cssNumber(style.weight) + ";";
}

std::string fontAndColor(const TextStyle& style) {
  return font(style) + " color: " + cssColor(style.color) + ";";
}

// Gives complete declarations ending in a semicolon, so callers can append more after them.
std::string border(const Border& b) {
  return "border: " + px(b.width) + " solid " + cssColor(b.color) + "; border-radius: " + px(b.radius) + ";";
}

// Collects the sheet as text. Nothing is checked or reordered, so callers must pass valid
// selectors and bodies and call in cascade order.
class Sheet {
 public:
  // The body must be finished declarations, as the closing brace follows it directly. Two calls
  // with one selector give two blocks, and the later wins where they overlap.
  void rule(const std::string& selector, const std::string& body) {
    text_ += selector;
    text_ += " {\n  ";
    text_ += body;
    text_ += "\n}\n";
  }
  void define(const std::string& name, Color color) {
    text_ += "@define-color " + name + " " + cssColor(color) + ";\n";
  }
  // Moves the text out, so this is the last call on a Sheet.
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

// Unset background and side are written as transparent, while an unset text or foreground is left
// out so that another rule or inheritance supplies it.
void buttonRule(Sheet& sheet, const std::string& selector, const ButtonStyle& style) {
  // CSS takes vertical padding before horizontal, the reverse of Padding's members: Padding{12, 0}
  // gives 0 above and below and 12 at the sides.
  std::string body = "min-height: " + px(style.minHeight) + "; min-width: " + px(style.minWidth) +
                     "; padding: " + px(style.padding.vertical) + " " + px(style.padding.horizontal) +
                     "; border-radius: 4px; box-shadow: none; text-shadow: none; -gtk-icon-shadow: none;";
  if (style.text) body += " " + font(*style.text);
  // background-image is cleared in both cases, because a gradient from the underlying theme would
  // be painted over the colour.
  if (style.background)
    body += " background-image: none; background-color: " + cssColor(*style.background) + ";";
  else
    body += " background-image: none; background-color: transparent;";
  if (style.foreground) body += " color: " + cssColor(*style.foreground) + ";";
  // The border keeps its 1px width even when invisible, so having a side or not does not change a
  // button's size.
  if (style.side)
    body += " border: 1px solid " + cssColor(*style.side) + ";";
  else
    body += " border: 1px solid transparent;";
  sheet.rule(selector, body);
}

}  // namespace

// Each capital becomes a hyphen and its lower-case letter: bodySmall gives lumarex-body-small. The
// role is not checked against the known ones, and a leading capital would yield a double hyphen.
std::string textRoleClass(const std::string& role) {
  std::string out = "lumarex-";
  for (char c : role) {
    // The cast is needed because the ctype functions are undefined for negative char values.
    if (std::isupper(static_cast<unsigned char>(c))) {
      out += '-';
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else {
      out += c;
    }
  }
  return out;
}

std::string themeCss(const ThemeData& t) {
  const ColorScheme& s = t.colorScheme;
  const TextTheme& text = t.textTheme;
  // Resolved once here, so a theme without the extension still gets sidebar colours.
  const ChromeColors chrome = ChromeColors::of(t);
  Sheet sheet;

  // Named colours for style sheets of single widgets.
  sheet.define("lumarex_background", t.scaffoldBackground);
  sheet.define("lumarex_surface", s.surface);
  sheet.define("lumarex_on_surface", s.onSurface);
  sheet.define("lumarex_muted", s.onSurfaceVariant);
  sheet.define("lumarex_primary", s.primary);
  sheet.define("lumarex_on_primary", s.onPrimary);
  sheet.define("lumarex_secondary", s.secondary);
  sheet.define("lumarex_error", s.error);
  sheet.define("lumarex_divider", t.dividerColor);
  sheet.define("lumarex_fill", t.inputDecoration.fill);
  sheet.define("lumarex_outline", s.outline);
  sheet.define("lumarex_surface_highest", s.surfaceContainerHighest);
  sheet.define("lumarex_sidebar", chrome.sidebar);
  sheet.define("lumarex_sidebar_selection", chrome.sidebarSelection);

  sheet.rule("window, ." + std::string(css_class::root) + ", ." + css_class::page,
             "background-color: " + cssColor(t.scaffoldBackground) + "; color: " + cssColor(s.onSurface) + "; " +
                 font(text.bodyMedium));
  sheet.rule("label:disabled, image:disabled", "color: " + cssColor(s.onSurface.withOpacity(0.38)) + ";");
  sheet.rule("." + std::string(css_class::muted), "color: " + cssColor(s.onSurfaceVariant) + ";");

  // Pointers into the caller's theme, valid because the table lives only during this call.
  const std::vector<std::pair<const char*, const TextStyle*>> roles = {
      {"displayLarge", &text.displayLarge},     {"displayMedium", &text.displayMedium},
      {"displaySmall", &text.displaySmall},     {"headlineLarge", &text.headlineLarge},
      {"headlineMedium", &text.headlineMedium}, {"headlineSmall", &text.headlineSmall},
      {"titleLarge", &text.titleLarge},         {"titleMedium", &text.titleMedium},
      {"titleSmall", &text.titleSmall},         {"bodyLarge", &text.bodyLarge},
      {"bodyMedium", &text.bodyMedium},         {"bodySmall", &text.bodySmall},
      {"labelLarge", &text.labelLarge},         {"labelMedium", &text.labelMedium},
      {"labelSmall", &text.labelSmall}};
  for (const auto& [role, style] : roles) sheet.rule("." + textRoleClass(role), font(*style));

  // Buttons: the plain button is the text button.
  buttonRule(sheet, "button", t.textButton);
  // Same selector as the block above, so this later colour replaces the text button's foreground
  // on plain buttons; the class selectors below weigh more and can override it.
  sheet.rule("button", "color: " + cssColor(s.primary) + ";");
  buttonRule(sheet, "button." + std::string(css_class::filledButton), t.filledButton);
  buttonRule(sheet, "button." + std::string(css_class::outlinedButton), t.outlinedButton);
  buttonRule(sheet, "button." + std::string(css_class::textButton), t.textButton);
  buttonRule(sheet, "button." + std::string(css_class::iconButton), t.iconButton);
  sheet.rule("button." + std::string(css_class::iconButton),
             "color: " + cssColor(s.onSurface) + "; min-width: " + px(t.iconButton.minWidth) + ";");
  // Weighs the same as the variant rules, so it has to follow them to put the error colour on an
  // outlined or text button.
  sheet.rule("button." + std::string(css_class::dangerButton), "color: " + cssColor(s.error) + ";");
  // The tint is a background image because that is painted over the background colour, which stays
  // visible underneath. It must come after the variant rules, whose background-image: none has
  // equal weight.
  sheet.rule("button:hover", "background-image: image(" + cssColor(s.onSurface.withOpacity(0.08)) + ");");
  sheet.rule("button." + std::string(css_class::filledButton) + ":hover",
             "background-image: image(" + cssColor(s.onPrimary.withOpacity(0.08)) + ");");
  // A plain button pressed with the pointer is hovered too, so this must follow the hover rule to
  // win.
  sheet.rule("button:active", "background-image: image(" + cssColor(s.onSurface.withOpacity(0.12)) + ");");
  sheet.rule("button:disabled", "color: " + cssColor(s.onSurface.withOpacity(0.38)) + ";");
  sheet.rule("button." + std::string(css_class::filledButton) + ":disabled",
             "background-color: " + cssColor(s.onSurface.withOpacity(0.12)) +
                 "; color: " + cssColor(s.onSurface.withOpacity(0.38)) + ";");
  sheet.rule("button:focus", "outline-color: " + cssColor(s.primary) + ";");

  // Fields.
  const InputDecorationStyle& field = t.inputDecoration;
  sheet.rule("entry", "min-height: 28px; padding: 0 8px; background-image: none; background-color: " +
                          cssColor(field.fill) + "; color: " + cssColor(s.onSurface) + "; " +
                          border(field.enabledBorder) + " box-shadow: none; " + font(text.bodyMedium));
  // The border keeps its width, so the text does not shift on focus; an inset shadow adds the
  // difference. With widths 1 and 2 it is 1px thick.
  sheet.rule("entry:focus", "border-color: " + cssColor(field.focusedBorder.color) + "; box-shadow: inset 0 0 0 " +
                                px(field.focusedBorder.width - field.enabledBorder.width) + " " +
                                cssColor(field.focusedBorder.color) + ";");
  sheet.rule("entry placeholder, entry > text > placeholder", "color: " + cssColor(field.hint.color) + ";");
  // Selected text keeps the field's text colour: the toolkit's white would
  // vanish on the light schemes' pale selection.
  sheet.rule("entry selection",
             "background-color: " + cssColor(s.primary.withOpacity(0.4)) + "; color: " + cssColor(s.onSurface) + ";");

  // A field of several lines looks like the single-line ones.
  const std::string area = "scrolledwindow." + std::string(css_class::textArea);
  sheet.rule(area,
             "background-image: none; background-color: " + cssColor(field.fill) + "; " + border(field.enabledBorder));
  // Both the view and its inner text node get the fill, since each can paint a background of its
  // own.
  sheet.rule(area + " textview, " + area + " textview text",
             "background-color: " + cssColor(field.fill) + "; color: " + cssColor(s.onSurface) + ";");
  sheet.rule(area + " textview text selection",
             "background-color: " + cssColor(s.primary.withOpacity(0.4)) + "; color: " + cssColor(s.onSurface) + ";");

  // Switches, check boxes and radio buttons.
  sheet.rule("switch", "border: 1px solid " + cssColor(t.switchStyle.inactiveTrackOutline) +
                           "; background-image: none; background-color: " + cssColor(t.inputDecoration.fill) + ";");
  sheet.rule("switch slider", "background-image: none; background-color: " + cssColor(t.switchStyle.inactiveThumb) +
                                  "; border: none; box-shadow: none;");
  // Only the colour of the border changes, so the 1px width from the base rule stays.
  sheet.rule("switch:checked",
             "background-color: " + cssColor(s.primary) + "; border-color: " + cssColor(s.primary) + ";");
  sheet.rule("switch:checked slider", "background-color: " + cssColor(s.onPrimary) + ";");
  sheet.rule("check, radio", "min-width: 14px; min-height: 14px; margin: 0;");
  sheet.rule("check:checked, radio:checked", "background-image: none; background-color: " + cssColor(s.primary) +
                                                 "; color: " + cssColor(s.onPrimary) +
                                                 "; border-color: " + cssColor(s.primary) + ";");

  // Cards, dialogs, menus, tooltips and the message bar.
  sheet.rule("." + std::string(css_class::card),
             "background-color: " + cssColor(t.card.color) + "; " + border(t.card.border) + " padding: 12px;");
  sheet.rule("." + std::string(css_class::scrim),
             "background-color: " + cssColor(Color(0xFF000000).withOpacity(0.54)) + ";");
  sheet.rule("." + std::string(css_class::dialog), "background-color: " + cssColor(t.dialog.background) + "; " +
                                                       border(t.dialog.border) +
                                                       " padding: 16px; color: " + cssColor(s.onSurface) + ";");
  sheet.rule("." + std::string(css_class::dialogTitle), fontAndColor(t.dialog.title));
  sheet.rule("." + std::string(css_class::dialogContent), fontAndColor(t.dialog.content));
  // No side padding, so an item's hover fill can reach from edge to edge.
  const std::string menuBody = "background-color: " + cssColor(t.popupMenu.color) + "; " + border(t.popupMenu.border) +
                               " padding: " + px(t.menuVerticalPadding) +
                               " 0; color: " + cssColor(t.popupMenu.text.color) + ";";
  sheet.rule("menu, .menu, popover, ." + std::string(css_class::menu), menuBody);
  // Height and side padding come from the menu button style, the font from the popup menu style.
  sheet.rule("menuitem, ." + std::string(css_class::menuItem),
             "min-height: " + px(t.menuButton.minHeight) + "; padding: 0 " + px(t.menuButton.padding.horizontal) +
                 "; " + font(t.popupMenu.text));
  sheet.rule("menuitem:hover, ." + std::string(css_class::menuItem) + ":hover",
             "background-color: " + cssColor(s.primary.withOpacity(0.10)) + ";");
  sheet.rule("tooltip, tooltip.background",
             "padding: " + px(t.tooltip.padding.vertical) + " " + px(t.tooltip.padding.horizontal) +
                 "; background-color: " + cssColor(s.inverseSurface) + "; border-radius: 4px;");
  sheet.rule("tooltip label", fontAndColor(t.tooltip.text));
  sheet.rule("." + std::string(css_class::snackBar),
             "background-color: " + cssColor(t.snackBar.background) + "; border-radius: 4px; padding: 8px 12px;");
  sheet.rule("." + std::string(css_class::snackBar) + " label", fontAndColor(t.snackBar.content));
  // Two classes outweigh the single-class button rules, hover and disabled included, so the action
  // keeps this colour in those states.
  sheet.rule("." + std::string(css_class::snackBar) + " button." + css_class::snackBarAction,
             "color: " + cssColor(s.inversePrimary) + ";");

  // Lists.
  const ListTileStyle& tile = t.listTile;
  sheet.rule("list", "background-color: transparent;");
  sheet.rule("list row", "min-height: " + px(tile.minTileHeight) + "; padding: " + px(tile.minVerticalPadding) + " " +
                             px(tile.horizontalPadding) + ";");
  sheet.rule("list row:selected",
             "background-color: " + cssColor(s.primary.withOpacity(0.16)) + "; color: " + cssColor(s.onSurface) + ";");

  // Chips, the sidebar and header bars.
  sheet.rule("." + std::string(css_class::chip),
             "background-color: " + cssColor(t.chip.background) + "; border: 1px solid " + cssColor(t.chip.side) +
                 "; border-radius: 4px; padding: 2px 8px; " + fontAndColor(t.chip.label));
  sheet.rule("." + std::string(css_class::chip) + ":checked", "background-color: " + cssColor(t.chip.selected) + ";");
  sheet.rule("." + std::string(css_class::sidebar), "background-color: " + cssColor(chrome.sidebar) + ";");
  // Outweighs the general list selection by its extra class and replaces only the background; the
  // text colour set there still applies.
  sheet.rule("." + std::string(css_class::sidebar) + " row:selected",
             "background-color: " + cssColor(chrome.sidebarSelection) + ";");
  // Primary at 14 %, or the divider colour when the surface is neither tinted nor opaque.
  sheet.rule("." + std::string(css_class::headerBar),
             "border-bottom: 1px solid " + cssColor(ChromeSurface::edge(t, 0.14)) + ";");

  // Both minimums are set, so one rule serves horizontal and vertical separators.
  sheet.rule("separator", "background-color: " + cssColor(t.dividerColor) + "; min-width: 1px; min-height: 1px;");
  sheet.rule("scrollbar slider", "background-color: " + cssColor(s.onSurfaceVariant.withOpacity(0.5)) + ";");
  return sheet.take();
}

}  // namespace lumarex
