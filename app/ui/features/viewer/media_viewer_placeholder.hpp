#pragma once

#include <gtkmm/drawingarea.h>

namespace lumarex::ui {

// The bottom layer of a viewer page while its picture loads: a diagonal
// gradient, top left to bottom right, from white at 3 % to white at 1 %.
class MediaViewerPlaceholder : public Gtk::DrawingArea {
 public:
  MediaViewerPlaceholder();

  // Paints the placeholder into the box at the origin; the image page draws
  // it as the first of its layers on one canvas.
  static void paint(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
};

}  // namespace lumarex::ui
