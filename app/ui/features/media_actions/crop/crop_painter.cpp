/*
 * Draws the crop frame in layers, each over the one before: scrim, outline, thirds and corner
 * marks. The context is saved first and restored last, so the caller's line, colour and fill
 * settings survive.
 */
#include "ui/features/media_actions/crop/crop_painter.hpp"

#include <algorithm>

#include "ui/toolkit/theme_host.hpp"

namespace lumarex::ui {

void paintCropFrame(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height, const CropRect& r,
                    Color primary) {
  cr->save();
  // Everything but the rectangle: one path, filled even-odd.
  cr->set_fill_rule(Cairo::FILL_RULE_EVEN_ODD);
  cr->rectangle(0, 0, width, height);
  // Points inside this second rectangle are enclosed twice, an even count, and so stay unfilled.
  cr->rectangle(r.left, r.top, r.width, r.height);
  cr->set_source_rgba(0, 0, 0, 0.55);
  cr->fill();

  cr->set_line_cap(Cairo::LINE_CAP_BUTT);
  cr->set_line_width(1);
  cr->set_source_rgba(1, 1, 1, 0.9);
  // The half-pixel inset lets a 1 px line cover whole pixels when the edges are whole numbers. A
  // rectangle narrower than 1 gets size 0 instead of a negative one.
  cr->rectangle(r.left + 0.5, r.top + 0.5, std::max(0.0, r.width - 1), std::max(0.0, r.height - 1));
  cr->stroke();

  cr->set_source_rgba(1, 1, 1, 0.28);
  for (int i = 1; i <= 2; ++i) {
    const double x = r.left + r.width * i / 3;
    const double y = r.top + r.height * i / 3;
    cr->move_to(x, r.top);
    cr->line_to(x, r.top + r.height);
    cr->move_to(r.left, y);
    cr->line_to(r.left + r.width, y);
  }
  cr->stroke();

  // Corner marks run from each corner along its two edges into the rectangle.
  const double length = std::min(std::min(r.width, r.height) / 2, 22.0);
  const double right = r.left + r.width;
  const double bottom = r.top + r.height;
  cr->set_line_width(3);
  // Square caps reach half the line width, 1.5, past the corner, so the two arms meet without a
  // notch.
  cr->set_line_cap(Cairo::LINE_CAP_SQUARE);
  setSourceColor(cr, primary);
  const struct {
    double x, y, dx, dy;
  } corners[] = {{r.left, r.top, 1, 1}, {right, r.top, -1, 1}, {r.left, bottom, 1, -1}, {right, bottom, -1, -1}};
  for (const auto& c : corners) {
    cr->move_to(c.x, c.y);
    cr->line_to(c.x + c.dx * length, c.y);
    cr->move_to(c.x, c.y);
    cr->line_to(c.x, c.y + c.dy * length);
  }
  cr->stroke();
  cr->restore();
}

}  // namespace lumarex::ui
