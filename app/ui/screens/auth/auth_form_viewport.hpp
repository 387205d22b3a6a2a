#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

namespace lumarex::ui {

// A vertical column that takes `maxWidth` when it can and never more, and
// shrinks to its content's minimum when the space is narrower. Centred in
// the space it is given.
class AuthFormWidth : public Gtk::Box {
 public:
  explicit AuthFormWidth(int maxWidth, int spacing = 0);

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  int maxWidth_;
};

// The scrolling area of an account screen's form: the form at most
// `maxWidth` wide, centred across the whole width, and in the middle of the
// page while it is shorter than the page; a longer form scrolls.
class AuthFormViewport : public Gtk::ScrolledWindow {
 public:
  AuthFormViewport(Gtk::Widget& form, int maxWidth);
  ~AuthFormViewport() override;

 private:
  Gtk::Widget& form_;
  AuthFormWidth column_;
};

}  // namespace lumarex::ui
