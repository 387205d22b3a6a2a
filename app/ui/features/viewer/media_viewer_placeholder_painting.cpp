#include "ui/features/viewer/media_viewer_placeholder_painting.hpp"

#include <algorithm>
#include <cmath>

#include "ui/features/viewer/media_viewer_placeholder.hpp"

namespace lumarex::ui {
namespace {

bool whole(double value) {
  return std::isfinite(value) && value == std::round(value);
}

// The user space is device space moved by whole pixels: a copy lands
// pixel for pixel where the gradient would have.
bool copyLandsOnPixels(const Cairo::RefPtr<Cairo::Context>& cr, double scaleX, double scaleY) {
  Cairo::Matrix m;
  cr->get_matrix(m);
  return m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0 && whole(m.x0 * scaleX) && whole(m.y0 * scaleY);
}

// Image surfaces and X drawables; other targets (recordings, documents)
// take the gradient itself.
bool copyable(cairo_surface_type_t type) {
  return type == CAIRO_SURFACE_TYPE_IMAGE || type == CAIRO_SURFACE_TYPE_XLIB;
}

}  // namespace

void MediaViewerPlaceholderPainting::paint(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height) {
  if (!(width > 0) || !(height > 0)) return;
  auto target = cr->get_target();
  double scaleX = 1, scaleY = 1;
  cairo_surface_get_device_scale(target->cobj(), &scaleX, &scaleY);
  const Painting* painting = nullptr;
  if (copyable(cairo_surface_get_type(target->cobj())) && whole(width) && whole(height) && whole(scaleX) &&
      whole(scaleY) && copyLandsOnPixels(cr, scaleX, scaleY)) {
    painting = paintingFor(target, static_cast<int>(width), static_cast<int>(height));
  }
  if (painting == nullptr) {
    MediaViewerPlaceholder::paint(cr, width, height);
    return;
  }
  cr->save();
  cr->rectangle(0, 0, width, height);
  cr->set_source(painting->surface, 0, 0);
  cr->fill();
  cr->restore();
}

const MediaViewerPlaceholderPainting::Painting* MediaViewerPlaceholderPainting::paintingFor(
    const Cairo::RefPtr<Cairo::Surface>& target, int width, int height) {
  const cairo_surface_type_t type = cairo_surface_get_type(target->cobj());
  double scaleX = 1, scaleY = 1;
  cairo_surface_get_device_scale(target->cobj(), &scaleX, &scaleY);
  auto found = std::find_if(paintings_.begin(), paintings_.end(), [&](const Painting& p) { return p.type == type; });
  if (found != paintings_.end() && found->width == width && found->height == height && found->scaleX == scaleX &&
      found->scaleY == scaleY) {
    return &*found;
  }
  // Similar to the target: an image for an image, a pixmap on the same X
  // server for a window, with the target's device scale.
  cairo_surface_t* made = cairo_surface_create_similar(target->cobj(), CAIRO_CONTENT_COLOR_ALPHA, width, height);
  auto surface = Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(made, true));
  if (surface->get_status() != CAIRO_STATUS_SUCCESS) return nullptr;
  {
    auto cr = Cairo::Context::create(surface);
    MediaViewerPlaceholder::paint(cr, width, height);
  }
  surface->flush();
  ++paintingsDrawn_;
  Painting painting{type, width, height, scaleX, scaleY, std::move(surface)};
  if (found != paintings_.end()) {
    *found = std::move(painting);
    return &*found;
  }
  paintings_.push_back(std::move(painting));
  return &paintings_.back();
}

}  // namespace lumarex::ui
