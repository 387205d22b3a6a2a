#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "themes/lumarex_theme.hpp"
#include "ui/toolkit/theme_host.hpp"

// The looks every screen is checked in (English and German, in each of the
// seven palettes) and the theme one test runs in.
namespace lumarex::testing {

// One palette of the app, by the name its screenshots carry.
struct ThemeLook {
  const char* name;
  ThemeData (*build)();
};

inline constexpr ThemeLook kEveryTheme[] = {{"light", buildLightTheme},
                                            {"dark", buildDarkTheme},
                                            {"midnight", buildMidnightTheme},
                                            {"cream", buildCreamTheme},
                                            {"darker", buildDarkerTheme},
                                            {"black", buildTrueBlackTheme},
                                            {"high_contrast", buildHighContrastTheme}};

inline constexpr const char* kEveryLanguage[] = {"en", "de"};

struct Look {
  const char* language;
  const char* themeName;
  ThemeData (*theme)();
};

inline void PrintTo(const Look& look, std::ostream* os) {
  *os << look.language << "_" << look.themeName;
}

// Every language in every palette, the palettes outermost.
inline std::vector<Look> everyLookList() {
  std::vector<Look> looks;
  for (const ThemeLook& theme : kEveryTheme)
    for (const char* language : kEveryLanguage) looks.push_back(Look{language, theme.name, theme.build});
  return looks;
}

inline auto everyLook() {
  return ::testing::ValuesIn(everyLookList());
}

// "en_light" and so on, for parameterised test names and screenshot labels.
inline std::string lookName(const ::testing::TestParamInfo<Look>& info) {
  return ::testing::PrintToString(info.param);
}

// The app's theme applied, and GTK's own widgets told to follow a dark one;
// both undone when it goes.
class ThemedLook {
 public:
  explicit ThemedLook(const ThemeData& theme) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", theme.brightness == Brightness::dark,
                 nullptr);
    host_ = std::make_unique<ui::ThemeHost>();
    host_->apply(theme);
  }
  ~ThemedLook() {
    host_.reset();
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
  }
  ThemedLook(const ThemedLook&) = delete;
  ThemedLook& operator=(const ThemedLook&) = delete;

 private:
  std::unique_ptr<ui::ThemeHost> host_;
};

}  // namespace lumarex::testing
