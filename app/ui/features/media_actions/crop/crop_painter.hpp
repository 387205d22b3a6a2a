#pragma once

#include <cairomm/context.h>

#include "screen_logic/crop/crop_rect.hpp"
#include "themes/color.hpp"

namespace lumarex::ui {

// Paints the crop frame over an area of `width` x `height`: a 55 % black
// scrim outside `onScreen`, its outline, the rule-of-thirds grid and the
// corner marks in `primary`.
void paintCropFrame(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height, const CropRect& onScreen,
                    Color primary);

}  // namespace lumarex::ui
