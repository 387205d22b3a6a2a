/*
 * Puts a theme in force by generating its style sheet, loading it into one provider on the screen
 * and signalling the change. Both apply and animateTo go through show, the latter once for each
 * animation value. The two free functions convert theme colours for GDK and Cairo.
 */
#include "ui/toolkit/theme_host.hpp"

#include <gtkmm/stylecontext.h>

#include "core/log.hpp"
#include "themes/theme_css.hpp"
#include "themes/theme_lerp.hpp"

namespace lumarex::ui {

ThemeHost::ThemeHost(Glib::RefPtr<Gdk::Screen> screen)
    : screen_(std::move(screen)), provider_(Gtk::CssProvider::create()) {
  provider_->signal_parsing_error().connect(
      [](const Glib::RefPtr<const Gtk::CssSection>& section, const Glib::Error& error) {
        log::warning("Theme style sheet error at line " + std::to_string(section ? section->get_start_line() + 1 : 0) +
                     ": " + std::string(error.what()));
      });
  if (screen_) Gtk::StyleContext::add_provider_for_screen(screen_, provider_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

ThemeHost::~ThemeHost() {
  // The screen holds its own reference to the provider, so the sheet would stay in force after the
  // host is gone.
  if (screen_) Gtk::StyleContext::remove_provider_for_screen(screen_, provider_);
}

void ThemeHost::apply(const ThemeData& theme) {
  // Dropped first, or the next value of a running animation would overwrite this theme.
  animation_.reset();
  show(theme);
}

void ThemeHost::animateTo(const ThemeData& theme, Gtk::Widget& clockHost, std::chrono::milliseconds duration) {
  animation_.reset();
  // In the middle of an animation theme_ is a blend, so a new switch starts from what is on screen
  // and does not jump.
  from_ = theme_;
  target_ = theme;
  if (from_ == target_) return;
  animation_ = std::make_unique<AnimationController>(clockHost, duration, curves::linear);
  animation_->signal_value().connect([this](double t) { show(t >= 1.0 ? target_ : lerpTheme(from_, target_, t)); });
  animation_->forward();
}

void ThemeHost::show(const ThemeData& theme) {
  // Set before the signal, so listeners read the new theme; they are told even when the sheet is
  // refused.
  theme_ = theme;
  try {
    provider_->load_from_data(themeCss(theme_));
  } catch (const Glib::Error& error) {
    log::warning("Theme style sheet was refused: " + std::string(error.what()));
  }
  changed_.emit();
}

Gdk::RGBA toRgba(Color color) {
  Gdk::RGBA rgba;
  rgba.set_rgba(color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0, color.opacity());
  return rgba;
}

void setSourceColor(const Cairo::RefPtr<Cairo::Context>& cr, Color color) {
  cr->set_source_rgba(color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0, color.opacity());
}

}  // namespace lumarex::ui
