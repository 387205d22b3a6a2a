/*
 * Draws one of two line icons with Cairo, centred in the allocation and scaled to its shorter
 * side. The constructor fixes the shape, colour name and requested size, while on_draw resolves
 * the colour name anew each time.
 */
#include "ui/features/storage/storage_glyph.hpp"

#include <algorithm>
#include <numbers>

#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

StorageGlyph::StorageGlyph(Shape shape, const char* colorName, int size) : shape_(shape), colorName_(colorName) {
  set_size_request(size, size);
  set_valign(Gtk::ALIGN_START);
  set_halign(Gtk::ALIGN_CENTER);
}

bool StorageGlyph::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double side = std::min(get_allocated_width(), get_allocated_height());
  const double cx = get_allocated_width() / 2.0, cy = get_allocated_height() / 2.0;
  setSourceColor(cr, themeColor(*this, colorName_));
  // A side of 32 gives a line of about 2.7, a side of 18 gives 1.5, and smaller icons stay at 1.5.
  cr->set_line_width(std::max(1.5, side / 12));
  cr->set_line_cap(Cairo::LINE_CAP_ROUND);
  constexpr double pi = std::numbers::pi;
  if (shape_ == Shape::minusInCircle) {
    const double r = side * 0.42;
    cr->arc(cx, cy, r, 0, 2 * pi);
    cr->stroke();
    cr->move_to(cx - r * 0.5, cy);
    cr->line_to(cx + r * 0.5, cy);
    cr->stroke();
    return true;
  }
  // A cloud of three bumps on a flat base, then the stroke across it.
  const double u = side / 24;
  cr->begin_new_sub_path();
  cr->arc(cx - 5 * u, cy + 2 * u, 4 * u, pi / 2, 3 * pi / 2);
  cr->arc(cx - 1 * u, cy - 2 * u, 5 * u, pi, 1.85 * pi);
  cr->arc(cx + 5 * u, cy + 2 * u, 4 * u, 1.5 * pi, pi / 2);
  // The outer arcs both reach down to cy + 6u, so closing the path draws the flat base between
  // them.
  cr->close_path();
  cr->stroke();
  cr->move_to(cx - 9 * u, cy - 9 * u);
  cr->line_to(cx + 9 * u, cy + 9 * u);
  cr->stroke();
  return true;
}

}  // namespace lumarex::ui
