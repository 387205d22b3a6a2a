#pragma once

#include <gtkmm/box.h>

#include <algorithm>

namespace lumarex::ui {

// A vertical box that never asks for more than `maxWidth`: text inside
// wraps instead of widening it.
class MaxWidthBox : public Gtk::Box {
 public:
  explicit MaxWidthBox(int maxWidth, int spacing = 0)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, spacing), maxWidth_(maxWidth) {}

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Box::get_preferred_width_vfunc(minimum, natural);
    minimum = std::min(minimum, maxWidth_);
    natural = std::min(natural, maxWidth_);
  }

 private:
  int maxWidth_;
};

}  // namespace lumarex::ui
