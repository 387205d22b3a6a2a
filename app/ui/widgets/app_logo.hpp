#pragma once

#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <string>

#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

// The app icon beside the product name and the motto.
class AppLogo : public Gtk::Box {
 public:
  // `iconPath`: the shipped "assets/icon.png"; when it cannot be read a
  // rounded square in the primary colour stands in.
  AppLogo(LocaleScope& scope, const std::string& iconPath);
  // The icon already decoded; null draws the stand-in.
  AppLogo(LocaleScope& scope, Glib::RefPtr<Gdk::Pixbuf> icon);

 private:
  class Icon : public Gtk::DrawingArea {
   public:
    explicit Icon(Glib::RefPtr<Gdk::Pixbuf> image);

   protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

   private:
    Glib::RefPtr<Gdk::Pixbuf> image_;
  };

  Icon icon_;
  Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Label name_;
  Gtk::Label motto_;
};

}  // namespace lumarex::ui
