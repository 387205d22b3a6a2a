#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

namespace lumarex::ui {

// The scrolling body of a dialog: as high as its column needs at the width
// given (a plain scrolled window asks for its wrapped texts' height at their
// narrowest), and able to shrink to a few lines, so that a dialog in a low
// window scrolls its body instead of being cut.
class DialogScroll : public Gtk::ScrolledWindow {
 public:
  static constexpr int kMinHeight = 120;

  // `spacing` between the rows of the body.
  explicit DialogScroll(int spacing);

  // The body.
  Gtk::Box& column() { return column_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;

 private:
  Gtk::Box column_;
};

}  // namespace lumarex::ui
