/*
 * Fills a box with a faint white gradient, through a static paint that needs no widget and is also
 * what on_draw uses for its own allocation.
 */
#include "ui/features/viewer/media_viewer_placeholder.hpp"

namespace lumarex::ui {

MediaViewerPlaceholder::MediaViewerPlaceholder() {
  set_name("media-viewer-placeholder");
}

void MediaViewerPlaceholder::paint(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height) {
  // Written as a negated comparison so that NaN is turned away along with zero and negative sizes.
  if (!(width > 0) || !(height > 0)) return;
  auto gradient = Cairo::LinearGradient::create(0, 0, width, height);
  gradient->add_color_stop_rgba(0, 1, 1, 1, 0.03);
  gradient->add_color_stop_rgba(1, 1, 1, 1, 0.01);
  cr->save();
  cr->rectangle(0, 0, width, height);
  cr->set_source(gradient);
  cr->fill();
  cr->restore();
}

bool MediaViewerPlaceholder::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  paint(cr, get_allocated_width(), get_allocated_height());
  return true;
}

}  // namespace lumarex::ui
