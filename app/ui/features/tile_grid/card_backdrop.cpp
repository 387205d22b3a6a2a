/*
 * Fills the same rectangle from the origin of the caller's context in passes, each laid over the
 * last, so the order of the calls makes the look.
 */
#include "ui/features/tile_grid/card_backdrop.hpp"

#include "ui/widgets/local_file_image.hpp"

namespace lumarex::ui {

void paintCardBackdrop(const Cairo::RefPtr<Cairo::Context>& cr, const Color& colour, const CardBackdrop& look,
                       double width, double height, LocalFileImagePainter* picture, double scale) {
  const double r = colour.red() / 255.0;
  const double g = colour.green() / 255.0;
  const double b = colour.blue() / 255.0;
  auto gradient = Cairo::LinearGradient::create(0, 0, width, height);
  gradient->add_color_stop_rgba(0, r, g, b, 1);
  // Alpha alone changes along the diagonal: a fadeTo of 0.34 leaves the far corner about one third
  // opaque.
  gradient->add_color_stop_rgba(1, r, g, b, look.fadeTo);
  cr->set_source(gradient);
  cr->rectangle(0, 0, width, height);
  cr->fill();
  if (picture) picture->paint(cr, width, height, scale);

  // Laid on without a picture too, so the bare placeholder is darkened alike.
  auto shade = Cairo::LinearGradient::create(0, 0, 0, height);
  shade->add_color_stop_rgba(0, 0, 0, 0, look.shadeTop);
  shade->add_color_stop_rgba(1, 0, 0, 0, look.shadeBottom);
  cr->set_source(shade);
  cr->rectangle(0, 0, width, height);
  cr->fill();
}

}  // namespace lumarex::ui
