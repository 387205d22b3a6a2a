#include "ui/features/viewer/slideshow_transition_overlay.hpp"

#include <gtk/gtk.h>

#include <algorithm>

namespace lumarex::ui {

Cairo::RefPtr<Cairo::ImageSurface> pictureOf(Gtk::Widget& widget, Cairo::RefPtr<Cairo::ImageSurface> reuse) {
  const int width = widget.get_allocated_width();
  const int height = widget.get_allocated_height();
  if (width <= 1 || height <= 1) return {};
  const int scale = widget.get_scale_factor();
  const bool reused = reuse && reuse->get_format() == Cairo::FORMAT_ARGB32 && reuse->get_width() == width * scale &&
                      reuse->get_height() == height * scale;
  auto surface =
      reused ? std::move(reuse) : Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width * scale, height * scale);
  cairo_surface_set_device_scale(surface->cobj(), scale, scale);
  auto cr = Cairo::Context::create(surface);
  if (reused) {
    cr->save();
    cr->set_operator(Cairo::OPERATOR_CLEAR);
    cr->paint();
    cr->restore();
  }
  // A page beside the viewport is laid out but not mapped: mapped for the picture.
  const bool hidden = !widget.get_child_visible();
  if (hidden) widget.set_child_visible(true);
  gtk_widget_draw(widget.gobj(), cr->cobj());
  if (hidden) widget.set_child_visible(false);
  return surface;
}

SlideshowTransitionOverlay::SlideshowTransitionOverlay() {
  set_name("slideshow-transition");
  set_no_show_all(true);
  set_can_focus(false);
}

void SlideshowTransitionOverlay::start(Cairo::RefPtr<Cairo::ImageSurface> outgoing,
                                       Cairo::RefPtr<Cairo::ImageSurface> incoming, SlideshowTransitionKind kind) {
  outgoing_ = std::move(outgoing);
  incoming_ = std::move(incoming);
  kind_ = kind;
  value_ = 0;
  show();
  queue_draw();
}

void SlideshowTransitionOverlay::clear() {
  for (auto* picture : {&outgoing_, &incoming_}) {
    if (*picture && spares_.size() < 2) spares_.push_back(std::move(*picture));
    *picture = {};
  }
  hide();
}

Cairo::RefPtr<Cairo::ImageSurface> SlideshowTransitionOverlay::takeSpare() {
  if (spares_.empty()) return {};
  auto spare = std::move(spares_.back());
  spares_.pop_back();
  return spare;
}

void SlideshowTransitionOverlay::setValue(double value) {
  value_ = std::clamp(value, 0.0, 1.0);
  queue_draw();
}

void SlideshowTransitionOverlay::setBackground(std::uint32_t argb) {
  background_ = argb;
  queue_draw();
}

bool SlideshowTransitionOverlay::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  cr->set_source_rgb(((background_ >> 16) & 0xFF) / 255.0, ((background_ >> 8) & 0xFF) / 255.0,
                     (background_ & 0xFF) / 255.0);
  cr->paint();
  const double t = easeInOutCubic(value_);
  const SlideshowScales scales = slideshowTransitionScales(kind_, t);
  auto paint = [&](const Cairo::RefPtr<Cairo::ImageSurface>& picture, double scale, double alpha) {
    if (!picture || alpha <= 0) return;
    cr->save();
    cr->translate(w / 2, h / 2);
    cr->scale(scale, scale);
    cr->translate(-w / 2, -h / 2);
    cr->set_source(picture, 0, 0);
    cr->paint_with_alpha(alpha);
    cr->restore();
  };
  paint(outgoing_, scales.outgoing, 1 - t);
  paint(incoming_, scales.incoming, t);
  return true;
}

}  // namespace lumarex::ui
