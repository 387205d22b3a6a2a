#pragma once

#include "defines/themes/brightness.hpp"
#include "defines/themes/theme_data.hpp"
#include "providers/settings_provider.hpp"

namespace lumarex::ui {

// The theme of the settings' chosen variant under the platform's brightness:
// `system` is the light theme, or the midnight theme when the platform is dark.
ThemeData settingsTheme(const SettingsProvider& settings, Brightness platformBrightness);

}  // namespace lumarex::ui
