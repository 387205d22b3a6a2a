/*
 * Holds the utility screens' style sheet and the maker of their header icon buttons. The maker
 * installs the sheet itself, so a button can be made before any screen has asked for the styles.
 */
#include "ui/screens/utility/utility_styles.hpp"

#include <gtkmm/image.h>

#include "themes/theme_css.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

namespace {

constexpr int kButtonSize = 40;
constexpr int kIconSize = 20;

// The 40px minimum of the icon button repeats `kButtonSize`, so change the two together. Rows are
// transparent and get their hover and focus tint as a background image. The rule for a tag icon
// inside a row has one class more than the general row image rule, and so keeps the icon in the
// primary colour.
constexpr const char* kSheet = R"css(
button.lumarex-utility-icon-button { min-width: 40px; min-height: 40px; padding: 0; margin: 0; border: none; }
.lumarex-utility-title { font-weight: 600; font-size: 15px; }
.lumarex-utility-summary { color: @lumarex_muted; font-size: 12px; }
.lumarex-utility-muted { color: @lumarex_muted; font-size: 12px; }
.lumarex-utility-urgent { color: @lumarex_error; font-size: 12px; }
.lumarex-utility-tag-icon { background-color: alpha(@lumarex_primary, 0.12); border-radius: 10px; color: @lumarex_primary; }
button.lumarex-utility-row {
  border-radius: 12px; border: none; padding: 8px; background-color: transparent; background-image: none;
  box-shadow: none;
}
button.lumarex-utility-row:hover, button.lumarex-utility-row:focus {
  background-image: image(alpha(@lumarex_on_surface, 0.06));
}
button.lumarex-utility-row label, button.lumarex-utility-row image { color: @lumarex_on_surface; }
button.lumarex-utility-row .lumarex-utility-tag-icon image { color: @lumarex_primary; }
.lumarex-utility-row-title { font-weight: 600; font-size: 15px; }
)css";

}  // namespace

void ensureUtilityStyles() {
  static bool installed = false;
  // The flag takes the call's answer, so after a false one the next call tries again.
  if (!installed) installed = addScreenStyleSheet(kSheet);
}

Gtk::Button* makeUtilityIconButton(LocaleScope& scope, const std::string& name, const std::string& iconName,
                                   TextSource label, bool tooltip, std::function<void()> onClick) {
  ensureUtilityStyles();
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name(name);
  button->get_style_context()->add_class(css_class::iconButton);
  button->get_style_context()->add_class(utility_class::iconButton);
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_size_request(kButtonSize, kButtonSize);
  button->set_valign(Gtk::ALIGN_CENTER);
  // A mouse click leaves the keyboard focus where it was.
  button->set_focus_on_click(false);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  icon->set_pixel_size(kIconSize);
  button->set_image(*icon);
  button->set_always_show_image(true);
  // The tooltip gets a copy of `label`, because the next binding moves it away; the order matters.
  if (tooltip) bindTooltip(scope, *button, label);
  bindAccessibleName(scope, *button, std::move(label));
  if (onClick) button->signal_clicked().connect(std::move(onClick));
  return button;
}

}  // namespace lumarex::ui
