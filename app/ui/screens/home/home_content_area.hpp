#pragma once

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>

#include "themes/color.hpp"

namespace lumarex::ui {

// The content tint: the page background darkened in dark themes, or
// touched with the primary colour in light ones.
Color homeContentTint(Color background, Color primary, bool dark);

// The home screen's content area: the content, painted over the content
// tint, and a top bar lying over the content's top. With a top bar the
// content starts below it.
class HomeContentArea : public Gtk::Overlay {
 public:
  HomeContentArea();

  // Shows `content` (may be null) below `topBar` (may be null); both stay
  // their owner's and may move to another area later.
  void place(Gtk::Widget* content, Gtk::Widget* topBar);
  void setTinted(bool tinted);
  Color tintColor();
  // Fills the rectangle of `cr` with the content tint, when tinted.
  void paintTint(const Cairo::RefPtr<Cairo::Context>& cr);
  // The area without its top bar (the tint and the content), at the origin.
  void paintBody(const Cairo::RefPtr<Cairo::Context>& cr);
  // The top bar lying over the content, if shown.
  Gtk::Widget* shownTopBar();

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Gtk::Box body_;
  Gtk::Widget* content_ = nullptr;
  Gtk::Widget* topBar_ = nullptr;
  bool tinted_ = true;
};

}  // namespace lumarex::ui
