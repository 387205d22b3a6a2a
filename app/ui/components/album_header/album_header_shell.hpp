#pragma once

#include <gtkmm/box.h>

#include <memory>

#include "ui/components/top_bar_glass.hpp"

namespace lumarex::ui {

// The glass bar both album headers sit in: the header bar's height plus
// the window's top inset, `horizontalPadding` on both sides, a thin bottom
// edge, tinted from the theme's surface, primary and secondary colours.
class AlbumHeaderShell : public Gtk::Box {
 public:
  AlbumHeaderShell(Gtk::Widget& header, double horizontalPadding, double topInset);
  ~AlbumHeaderShell() override;

 private:
  Gtk::Box padded_{Gtk::ORIENTATION_HORIZONTAL, 0};
  std::unique_ptr<TopBarGlass> glass_;
};

}  // namespace lumarex::ui
