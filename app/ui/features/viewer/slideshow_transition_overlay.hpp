#pragma once

#include <cairomm/surface.h>
#include <gtkmm/drawingarea.h>

#include <vector>

#include "screen_logic/viewer/media_viewer_timing.hpp"

namespace lumarex::ui {

// Over the pager while a slideshow fades or zooms from one item to the
// next: the outgoing page at opacity 1 − t and the incoming one above it
// at t, each scaled about its centre as the transition asks, over the
// viewer's background. Pictures of both pages are taken as it starts, so
// a frame costs two picture paints; taken with windowPictureOf they stay
// where the window is composited, and a frame sends no pixels at all.
// Opaque over its whole size. Takes no pointer input.
class SlideshowTransitionOverlay : public Gtk::DrawingArea {
 public:
  SlideshowTransitionOverlay();

  // `outgoing` and `incoming` are pictures of the two pages at this size.
  void start(Cairo::RefPtr<Cairo::Surface> outgoing, Cairo::RefPtr<Cairo::Surface> incoming,
             SlideshowTransitionKind kind);
  // Hides the overlay; its pictures are kept as spares for the next start.
  void clear();
  // A picture of an earlier fade to draw the next one into, or none. A
  // fresh full-size picture costs the first touch of each of its pages (more
  // than the drawing on a loaded machine) at every fade start; the viewer
  // keeps at most two while it lives.
  Cairo::RefPtr<Cairo::Surface> takeSpare();
  // Keeps `picture` for a later start, as clear() keeps those of a fade;
  // at most two are kept.
  void addSpare(Cairo::RefPtr<Cairo::Surface> picture);
  const std::vector<Cairo::RefPtr<Cairo::Surface>>& spares() const { return spares_; }
  // The controller's value, 0..1.
  void setValue(double value);
  void setBackground(std::uint32_t argb);
  bool active() const { return static_cast<bool>(incoming_); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Cairo::RefPtr<Cairo::Surface> outgoing_;
  Cairo::RefPtr<Cairo::Surface> incoming_;
  std::vector<Cairo::RefPtr<Cairo::Surface>> spares_;
  SlideshowTransitionKind kind_ = SlideshowTransitionKind::fade;
  double value_ = 0;
  std::uint32_t background_ = 0xFF000000;
};

// A picture of `widget` as drawn now at its allocated size; none before it
// has a size. Drawn into `reuse` (its pixels replaced) when that has the
// widget's size and scale.
Cairo::RefPtr<Cairo::ImageSurface> pictureOf(Gtk::Widget& widget, Cairo::RefPtr<Cairo::ImageSurface> reuse = {});

// The same picture in a surface like those of the widget's window: on X11
// a pixmap of the display server, which composites it there frame after
// frame, where an image would cross to the server (6 MB at 1600 × 1000)
// whenever it changed. An image when the widget has no window yet. Drawn
// into `reuse` (its pixels replaced) when that has the widget's size and
// scale.
Cairo::RefPtr<Cairo::Surface> windowPictureOf(Gtk::Widget& widget, Cairo::RefPtr<Cairo::Surface> reuse = {});

// A blank picture of windowPictureOf's kind at `widget`'s size, to be drawn
// into later; none when the widget has no window or no size yet.
Cairo::RefPtr<Cairo::Surface> blankWindowPicture(Gtk::Widget& widget);

}  // namespace lumarex::ui
