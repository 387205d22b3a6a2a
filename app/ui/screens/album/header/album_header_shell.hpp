#pragma once

#include <gtkmm/box.h>

#include <memory>

#include "ui/widgets/top_bar_glass.hpp"

namespace lumarex::ui {

// The glass bar both album headers sit in: the header bar's height plus
// the window's top inset, `horizontalPadding` on both sides, a thin bottom
// edge, tinted from the theme's surface, primary and secondary colours.
class AlbumHeaderShell : public Gtk::Box {
 public:
  AlbumHeaderShell(Gtk::Widget& header, double horizontalPadding, double topInset);
  ~AlbumHeaderShell() override;

 protected:
  // A theme change tints the bar anew.
  void on_style_updated() override;

 private:
  std::vector<Color> tint();
  void buildGlass();

  int height_;
  Gtk::Box padded_{Gtk::ORIENTATION_HORIZONTAL, 0};
  std::vector<Color> colors_;
  std::unique_ptr<TopBarGlass> glass_;
  sigc::connection rebuild_;
};

}  // namespace lumarex::ui
