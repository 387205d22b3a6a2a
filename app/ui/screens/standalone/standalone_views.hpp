#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "l10n/app_locale.hpp"
#include "themes/theme_data.hpp"
#include "ui/toolkit/safe_build.hpp"
#include "ui/toolkit/text_binding.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/chrome/window_chrome_host.hpp"
#include "ui/widgets/chrome/window_drag_area.hpp"

namespace lumarex::ui {

// The language of a stand-alone view: the fixed one when given, else the
// first of the desktop's preferred locales the catalogue has, else English.
std::string standaloneLocaleCode(const std::optional<AppLocale>& fixed, const std::vector<std::string>& preferred);

// What the two stand-alone apps share: their own theme and language, a
// centred column at most `maxWidth` wide, inside the custom window frame
// with a reserved title strip.
class StandaloneApp : public Gtk::Box {
 public:
  ~StandaloneApp() override;

  ThemeHost& themeHost() { return *theme_; }
  LocaleScope& localeScope() { return locale_; }
  WindowChromeHost& chromeHost() { return *host_; }

 protected:
  StandaloneApp(const ThemeData& theme, std::string localeCode, int maxWidth, bool syncAppearance,
                WindowChrome& chrome);

  Gtk::Box& column() { return *column_; }
  Gtk::Label& addText(const std::string& name, const std::string& role, TextSource text);

 private:
  std::unique_ptr<ThemeHost> theme_;
  LocaleScope locale_;
  std::unique_ptr<Gtk::Box> page_;
  std::unique_ptr<Gtk::Box> column_;
  std::unique_ptr<WindowChromeScreen> screen_;
  std::unique_ptr<WindowAppearanceSync> sync_;
  std::unique_ptr<WindowChromeHost> host_;
};

// The whole app when start-up failed: a dark theme from the brand colour,
// the desktop's language, a title and a line of text, no button.
class StartupFailureApp : public StandaloneApp {
 public:
  explicit StartupFailureApp(const std::vector<std::string>& preferredLocales,
                             WindowChrome& chrome = WindowChrome::instance());

  static ThemeData theme();
};

// The whole app in a second process: the running user's theme and language,
// and one button that closes this window (`onClose`; by default the host's
// quit request, so the runner saves the window state).
class AlreadyRunningApp : public StandaloneApp {
 public:
  AlreadyRunningApp(const ThemeData& theme, const std::optional<AppLocale>& locale,
                    const std::vector<std::string>& preferredLocales, std::function<void()> onClose = {},
                    WindowChrome& chrome = WindowChrome::instance());

  Gtk::Button& closeButton() { return closeButton_; }

 private:
  Gtk::Button closeButton_;
  std::function<void()> onClose_;
};

// Stands in for a screen element whose build threw. Needs nothing from the
// rest of the app: fixed colours, English texts.
class AppErrorView : public Gtk::Box {
 public:
  explicit AppErrorView(const std::string& errorText, const std::string& library = {});
  // The error view builder to install at start-up.
  static std::unique_ptr<Gtk::Widget> build(const BuildError& error);

  // The error's text, then the library that threw when one is named.
  static std::string describe(const std::function<std::string()>& errorText, const std::string& library);
  const std::string& description() const { return description_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::string description_;
  Gtk::Label heading_;
  Gtk::Label line_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Label details_;
};

}  // namespace lumarex::ui
