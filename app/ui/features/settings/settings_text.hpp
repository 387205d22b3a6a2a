#pragma once

#include <gtkmm/label.h>

namespace lumarex::ui {

// The text styles of the settings rows, as style classes that name only the
// theme's colours, so a theme switch restyles them in place.
namespace settings_class {
inline constexpr const char* title = "lumarex-settings-title";
inline constexpr const char* description = "lumarex-settings-description";
inline constexpr const char* error = "lumarex-settings-error";
inline constexpr const char* heading = "lumarex-settings-heading";
inline constexpr const char* divider = "lumarex-settings-divider";
inline constexpr const char* callout = "lumarex-settings-callout";
inline constexpr const char* calloutNeutral = "lumarex-settings-callout-neutral";
inline constexpr const char* calloutDanger = "lumarex-settings-callout-danger";
inline constexpr const char* hubRow = "lumarex-settings-hub-row";
inline constexpr const char* thinProgress = "lumarex-settings-thin-progress";
}  // namespace settings_class

// Installs the settings kit's style sheet on the default screen (once).
void ensureSettingsStyles();

enum class SettingsTextStyle { title, description, error };

// Gives `label` one of the three text styles of the kit.
void applySettingsText(Gtk::Label& label, SettingsTextStyle style);

// A wrapping, start-aligned label in one of the kit's styles, for texts of
// the service and of the user: always set as plain text.
Gtk::Label* makeSettingsLabel(SettingsTextStyle style, const std::string& name = {});

}  // namespace lumarex::ui
