#include "ui/toolkit/page_transition_layer.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumarex::ui {

namespace {

void roundedRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h, double r) {
  r = std::clamp(r, 0.0, std::min(w, h) / 2);
  if (r <= 0) {
    cr->rectangle(x, y, w, h);
    return;
  }
  constexpr double quarter = std::numbers::pi / 2;
  cr->begin_new_sub_path();
  cr->arc(x + w - r, y + r, r, -quarter, 0);
  cr->arc(x + w - r, y + h - r, r, 0, quarter);
  cr->arc(x + r, y + h - r, r, quarter, 2 * quarter);
  cr->arc(x + r, y + r, r, 2 * quarter, 3 * quarter);
  cr->close_path();
}

}  // namespace

PageTransitionLayer::PageTransitionLayer() : controller_(*this, std::chrono::milliseconds(220)) {
  controller_.signal_value().connect([this](double) { queue_draw(); });
  controller_.signal_completed().connect([this] { end(); });
}

PageTransitionLayer::~PageTransitionLayer() = default;

Cairo::RefPtr<Cairo::ImageSurface> PageTransitionLayer::pictureOfVisiblePage() {
  Gtk::Widget* page = get_visible_child();
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  if (page == nullptr || width <= 0 || height <= 0) return {};
  const int scale = get_scale_factor();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width * scale, height * scale);
  cairo_surface_set_device_scale(surface->cobj(), scale, scale);
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(page->gobj(), cr->cobj());
  return surface;
}

void PageTransitionLayer::showWithTransition(const Glib::ustring& name, PageTransitionFrames frames,
                                             std::chrono::milliseconds duration, bool forward) {
  if (picture_) end();
  auto picture = pictureOfVisiblePage();
  set_visible_child(name, Gtk::STACK_TRANSITION_TYPE_NONE);
  if (!picture || !frames || duration.count() <= 0 || !animations::enabled() || !get_mapped()) {
    queue_draw();
    done_.emit();
    return;
  }
  picture_ = std::move(picture);
  frames_ = std::move(frames);
  forward_ = forward;
  controller_.stop();
  controller_.setDuration(duration);
  controller_.setValue(forward ? 0.0 : 1.0);
  controller_.animateTo(forward ? 1.0 : 0.0);
}

void PageTransitionLayer::holdPageTransitionAt(double v) {
  if (!picture_) return;
  controller_.stop();
  controller_.setValue(std::clamp(v, 0.0, 1.0));
}

void PageTransitionLayer::finishPageTransition() {
  if (picture_) end();
}

void PageTransitionLayer::end() {
  if (!picture_) return;
  controller_.stop();
  picture_ = {};
  frames_ = {};
  queue_draw();
  done_.emit();
}

std::optional<PageTransitionFrame> PageTransitionLayer::currentFrame() const {
  if (!picture_) return std::nullopt;
  return frames_(controller_.value(), get_allocated_width(), get_allocated_height());
}

bool PageTransitionLayer::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!picture_) return Gtk::Stack::on_draw(cr);
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  const PageTransitionFrame frame = frames_(controller_.value(), width, height);
  auto paintPicture = [&](double alpha) {
    cr->save();
    cr->set_source(picture_, 0, 0);
    if (alpha >= 1) {
      cr->paint();
    } else {
      cr->paint_with_alpha(alpha);
    }
    cr->restore();
  };

  // Below: on a push the picture of the page that showed, on a pop the live page.
  if (forward_) {
    paintPicture(1);
  } else {
    Gtk::Stack::on_draw(cr);
  }
  if (frame.scrimAlpha > 0) {
    cr->save();
    cr->set_source_rgba(0, 0, 0, frame.scrimAlpha);
    cr->paint();
    cr->restore();
  }
  const double opacity = std::clamp(frame.opacity, 0.0, 1.0);
  if (opacity <= 0) return true;
  cr->save();
  roundedRectangle(cr, frame.left, frame.top, frame.width < 0 ? width : frame.width,
                   frame.height < 0 ? height : frame.height, frame.radius);
  cr->clip();
  if (!forward_) {
    paintPicture(opacity);
  } else if (opacity >= 1) {
    Gtk::Stack::on_draw(cr);
  } else {
    cr->push_group();
    Gtk::Stack::on_draw(cr);
    cr->pop_group_to_source();
    cr->paint_with_alpha(opacity);
  }
  cr->restore();
  return true;
}

}  // namespace lumarex::ui
