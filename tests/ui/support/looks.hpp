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

// Tells GTK's own widgets whether to follow a dark theme. Only a change is
// set: every set reloads GTK's theme, which under AddressSanitizer (its
// string checks make the style parser's scans quadratic) costs seconds.
inline void preferDarkTheme(bool dark) {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean current = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
  if (static_cast<bool>(current) != dark) g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
}

// What becomes of GTK's dark preference when a look goes.
enum class DarkPreference {
  putBack,
  // Left for the next look, which sets its own: one case after another in
  // the same palette then reloads no theme. The suite puts it back in its
  // TearDownTestSuite (preferDarkTheme(false)).
  leftToTheSuite,
};

// The app's theme applied, and GTK's own widgets told to follow a dark one;
// both undone when it goes.
class ThemedLook {
 public:
  explicit ThemedLook(const ThemeData& theme, DarkPreference after = DarkPreference::putBack)
      : host_(std::make_unique<ui::ThemeHost>()), after_(after) {
    show(theme);
  }
  ~ThemedLook() {
    host_.reset();
    if (after_ == DarkPreference::putBack) preferDarkTheme(false);
  }
  // Another theme in its place.
  void show(const ThemeData& theme) {
    preferDarkTheme(theme.brightness == Brightness::dark);
    host_->apply(theme);
  }
  ThemedLook(const ThemedLook&) = delete;
  ThemedLook& operator=(const ThemedLook&) = delete;

 private:
  std::unique_ptr<ui::ThemeHost> host_;
  DarkPreference after_;
};

}  // namespace lumarex::testing
