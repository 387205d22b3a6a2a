/*
 * Holds the style sheet of the settings kit and gives labels their style classes.
 * makeSettingsLabel sets up the layout and passes the label to applySettingsText, which makes sure
 * the sheet is installed before it adds classes.
 */
#include "ui/features/settings/settings_text.hpp"

#include "themes/theme_css.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {
namespace {

// The compact desktop density: descriptions and errors at 12 px.
constexpr const char* kSheet = R"css(
.lumarex-settings-title { font-weight: 500; color: @lumarex_on_surface; }
.lumarex-settings-description { font-size: 12px; color: @lumarex_muted; }
.lumarex-settings-error { font-size: 12px; color: @lumarex_error; }
.lumarex-settings-heading { font-weight: 600; letter-spacing: 0.2px; color: @lumarex_muted; }
.lumarex-settings-divider { min-height: 1px; background-color: @lumarex_divider; }
.lumarex-settings-callout { padding: 14px; border-radius: 4px; border: 1px solid @lumarex_outline; }
.lumarex-settings-callout-neutral { background-color: alpha(@lumarex_on_surface, 0.04); }
.lumarex-settings-callout-danger {
  background-color: alpha(@lumarex_error, 0.22); border-color: alpha(@lumarex_error, 0.45);
}
button.lumarex-settings-hub-row {
  min-height: 36px; padding: 6px 8px; border-radius: 4px; border: none;
  background-image: none; background-color: transparent; box-shadow: none;
}
button.lumarex-settings-hub-row:hover { background-color: alpha(@lumarex_on_surface, 0.06); }
progressbar.lumarex-settings-thin-progress trough,
progressbar.lumarex-settings-thin-progress progress { min-height: 2px; }
)css";

}  // namespace

void ensureSettingsStyles() {
  // The flag takes the result of the install, so a call that gave false is tried again by the next
  // one.
  static bool installed = false;
  if (!installed) installed = addScreenStyleSheet(kSheet);
}

void applySettingsText(Gtk::Label& label, SettingsTextStyle style) {
  ensureSettingsStyles();
  auto context = label.get_style_context();
  // Takes off the kit's earlier style, so a label that goes from error to description does not
  // keep the error class.
  for (const char* name : {settings_class::title, settings_class::description, settings_class::error}) {
    context->remove_class(name);
  }
  switch (style) {
    case SettingsTextStyle::title:
      context->add_class(textRoleClass("bodyLarge"));
      context->add_class(settings_class::title);
      break;
    case SettingsTextStyle::description:
      context->add_class(textRoleClass("bodyMedium"));
      context->add_class(settings_class::description);
      break;
    case SettingsTextStyle::error:
      context->add_class(textRoleClass("bodyMedium"));
      context->add_class(settings_class::error);
      break;
  }
}

Gtk::Label* makeSettingsLabel(SettingsTextStyle style, const std::string& name) {
  auto* label = Gtk::manage(new Gtk::Label());
  if (!name.empty()) label->set_name(name);
  // Text is taken literally: "A & B" shows as typed instead of being parsed as markup.
  label->set_use_markup(false);
  label->set_xalign(0.0f);
  // The label fills the width it is given, so lines wrap there, while the zero xalign keeps the
  // text at the left.
  label->set_halign(Gtk::ALIGN_FILL);
  label->set_line_wrap(true);
  // A word longer than the line, such as a path, may break inside.
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // Keeps the natural width small, so a long text wraps within the row instead of widening it.
  label->set_max_width_chars(1);
  applySettingsText(*label, style);
  return label;
}

}  // namespace lumarex::ui
