#pragma once

#include <gtkmm/button.h>

#include <functional>
#include <string>

#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

namespace utility_class {
inline constexpr const char* iconButton = "lumarex-utility-icon-button";
inline constexpr const char* title = "lumarex-utility-title";
inline constexpr const char* summary = "lumarex-utility-summary";
inline constexpr const char* muted = "lumarex-utility-muted";
inline constexpr const char* urgent = "lumarex-utility-urgent";
inline constexpr const char* tagIcon = "lumarex-utility-tag-icon";
inline constexpr const char* row = "lumarex-utility-row";
inline constexpr const char* rowTitle = "lumarex-utility-row-title";
}  // namespace utility_class

// The utility screens' rules, installed once.
void ensureUtilityStyles();

// A flat 40-pixel header button holding a 20-pixel icon, named `name`,
// with `label` as its accessible name and, when `tooltip`, its tooltip.
Gtk::Button* makeUtilityIconButton(LocaleScope& scope, const std::string& name, const std::string& iconName,
                                   TextSource label, bool tooltip, std::function<void()> onClick);

}  // namespace lumarex::ui
