#pragma once

#include <cairomm/context.h>

#include "themes/color.hpp"

namespace lumarex::ui {

class LocalFileImagePainter;

// How a card's ground looks: its colour fading diagonally to `fadeTo`
// opacity, and the dark shade laid over the picture from top to bottom.
struct CardBackdrop {
  double fadeTo = 1;
  double shadeTop = 0;
  double shadeBottom = 0;
  bool operator==(const CardBackdrop&) const = default;
};

// The ground every card starts from: the colour gradient, the picture over
// it where one has arrived, then the shade that keeps the band's text
// readable.
void paintCardBackdrop(const Cairo::RefPtr<Cairo::Context>& cr, const Color& colour, const CardBackdrop& look,
                       double width, double height, LocalFileImagePainter* picture, double scale);

}  // namespace lumarex::ui
