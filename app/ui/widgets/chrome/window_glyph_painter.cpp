/*
 * Strokes a caption glyph as one path scaled to the box, between save() and restore() so that the
 * caller's drawing settings survive. Rectangles are inset by half the stroke, which keeps their
 * outer edge inside the box.
 */
#include "ui/widgets/chrome/window_glyph_painter.hpp"

#include "ui/toolkit/theme_host.hpp"

namespace lumarex::ui {

void WindowGlyphPainter::paint(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) const {
  cr->save();
  cr->set_antialias(Cairo::ANTIALIAS_DEFAULT);
  cr->set_line_cap(Cairo::LINE_CAP_BUTT);
  cr->set_line_join(Cairo::LINE_JOIN_MITER);
  cr->set_line_width(strokeWidth);
  setSourceColor(cr, color);
  const double a = strokeWidth / 2;
  const double q = w / 4;
  switch (glyph) {
    case WindowGlyph::close:
      cr->move_to(0, 0);
      cr->line_to(w, h);
      cr->move_to(w, 0);
      cr->line_to(0, h);
      break;
    case WindowGlyph::minimize:
      cr->move_to(0, h / 2);
      cr->line_to(w, h / 2);
      break;
    case WindowGlyph::maximize:
      cr->rectangle(a, a, w - 2 * a, h - 2 * a);
      break;
    case WindowGlyph::restore:
      // The front square, then the visible part of the one behind. With a 12 by 12 box and stroke
      // 1.4, a is 0.7 and q is 3: the front spans 0.7 to 8.3 across, and the back line ends at
      // 9.7, clear of the front's outer edge at 9.
      cr->rectangle(a, q + a, (w - q - a) - a, (h - a) - (q + a));
      cr->move_to(q + a, q - a);
      cr->line_to(q + a, a);
      cr->line_to(w - a, a);
      cr->line_to(w - a, h - q - a);
      cr->line_to(w - q + a, h - q - a);
      break;
  }
  cr->stroke();
  cr->restore();
}

}  // namespace lumarex::ui
