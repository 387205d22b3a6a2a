#pragma once

#include <cairomm/context.h>
#include <gdkmm/rgba.h>
#include <gdkmm/screen.h>
#include <gtkmm/cssprovider.h>
#include <sigc++/sigc++.h>

#include <chrono>
#include <memory>

#include "themes/theme_data.hpp"
#include "ui/toolkit/animation.hpp"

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
  // Moves to `theme` over `duration` on the frame clock of `clockHost`,
  // through the themes in between; at once while animations are off.
  void animateTo(const ThemeData& theme, Gtk::Widget& clockHost,
                 std::chrono::milliseconds duration = std::chrono::milliseconds(200));
  bool isAnimating() const { return animation_ && animation_->isAnimating(); }
  const ThemeData& theme() const { return theme_; }
  // After every apply.
  sigc::signal<void()>& signal_changed() { return changed_; }

 private:
  Glib::RefPtr<Gdk::Screen> screen_;
  Glib::RefPtr<Gtk::CssProvider> provider_;
  void show(const ThemeData& theme);

  ThemeData theme_;
  ThemeData from_;
  ThemeData target_;
  std::unique_ptr<AnimationController> animation_;
  sigc::signal<void()> changed_;
};

Gdk::RGBA toRgba(Color color);
void setSourceColor(const Cairo::RefPtr<Cairo::Context>& cr, Color color);

}  // namespace lumarex::ui
