#pragma once

#include <cairomm/context.h>
#include <gdkmm/rgba.h>
#include <gdkmm/screen.h>
#include <gtkmm/cssprovider.h>
#include <sigc++/sigc++.h>

#include "defines/themes/theme_data.hpp"

namespace lumarex::ui {

// Holds the theme in force: one generated style sheet at application priority
// on the screen, and the same values in C++ for parts drawn with Cairo.
// Switching replaces the sheet in place.
class ThemeHost {
 public:
  explicit ThemeHost(Glib::RefPtr<Gdk::Screen> screen = Gdk::Screen::get_default());
  ~ThemeHost();
  ThemeHost(const ThemeHost&) = delete;
  ThemeHost& operator=(const ThemeHost&) = delete;

  void apply(const ThemeData& theme);
  const ThemeData& theme() const { return theme_; }
  // After every apply.
  sigc::signal<void()>& signal_changed() { return changed_; }

 private:
  Glib::RefPtr<Gdk::Screen> screen_;
  Glib::RefPtr<Gtk::CssProvider> provider_;
  ThemeData theme_;
  sigc::signal<void()> changed_;
};

Gdk::RGBA toRgba(Color color);
void setSourceColor(const Cairo::RefPtr<Cairo::Context>& cr, Color color);

}  // namespace lumarex::ui
