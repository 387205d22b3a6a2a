/*
 * Animates a page change by drawing a still picture of the page that showed together with the live
 * new page. showWithTransition() takes the picture, switches the stack at once and starts the
 * controller, whose value changes queue redraws. on_draw() turns the current value into a frame
 * through frames_ and composes the two pages from it. Completion, an early finish, unrealizing and
 * a new transition all go through end().
 */
#include "ui/toolkit/page_transition_layer.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumarex::ui {

namespace {

void roundedRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h, double r) {
  // A radius over half the shorter side would make the arcs overlap: for 100 by 40, a radius of 30
  // becomes 20.
  r = std::clamp(r, 0.0, std::min(w, h) / 2);
  if (r <= 0) {
    cr->rectangle(x, y, w, h);
    return;
  }
  constexpr double quarter = std::numbers::pi / 2;
  // Keeps cairo from drawing a line from an earlier current point to the first arc.
  cr->begin_new_sub_path();
  cr->arc(x + w - r, y + r, r, -quarter, 0);
  cr->arc(x + w - r, y + h - r, r, 0, quarter);
  cr->arc(x + r, y + h - r, r, quarter, 2 * quarter);
  cr->arc(x + r, y + r, r, 2 * quarter, 3 * quarter);
  cr->close_path();
}

}  // namespace

// The duration here is a starting value; showWithTransition() sets its own before each run.
PageTransitionLayer::PageTransitionLayer() : controller_(*this, std::chrono::milliseconds(220)) {
  controller_.signal_value().connect([this](double) { queue_draw(); });
  controller_.signal_completed().connect([this] { end(); });
}

PageTransitionLayer::~PageTransitionLayer() = default;

bool PageTransitionLayer::takePictureOfVisiblePage() {
  Gtk::Widget* page = get_visible_child();
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  if (page == nullptr || width <= 0 || height <= 0 || !get_realized()) return false;
  const int scale = get_scale_factor();
  // The surface is reused until the size or scale changes. The `true` below hands its reference to
  // the wrapper, which would otherwise add one and leak the surface.
  if (!picture_ || pictureWidth_ != width || pictureHeight_ != height || pictureScale_ != scale) {
    // Made like the window's own frame buffers, so painting it in each frame
    // is a copy where the frames are composed, not an upload.
    picture_ = Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(
        gdk_window_create_similar_surface(get_window()->gobj(), CAIRO_CONTENT_COLOR_ALPHA, width, height), true));
    pictureWidth_ = width;
    pictureHeight_ = height;
    pictureScale_ = scale;
  }
  // A change since the last frame can leave the page waiting for its
  // layout, and a page waiting for it draws nothing: it is laid out in its
  // place first.
  int minimum = 0;
  int natural = 0;
  // GTK expects a widget to be measured before it is allocated; the sizes themselves are not used.
  page->get_preferred_width(minimum, natural);
  page->get_preferred_height_for_width(page->get_allocated_width(), minimum, natural);
  Gtk::Allocation allocation = page->get_allocation();
  page->size_allocate(allocation);

  auto cr = Cairo::Context::create(picture_);
  // A reused surface still holds the last picture, which would show through transparent parts of
  // the page.
  cr->set_operator(Cairo::OPERATOR_CLEAR);
  cr->paint();
  cr->set_operator(Cairo::OPERATOR_OVER);
  gtk_widget_draw(page->gobj(), cr->cobj());
  return true;
}

void PageTransitionLayer::showWithTransition(const Glib::ustring& name, PageTransitionFrames frames,
                                             std::chrono::milliseconds duration, bool forward) {
  if (running_) end();
  // The picture has to be taken before the switch below, while the old page is still the visible
  // child. If any condition fails, the switch happens without a transition and done_ is emitted
  // without started_.
  const bool pictured =
      frames && duration.count() > 0 && animations::enabled() && get_mapped() && takePictureOfVisiblePage();
  set_visible_child(name, Gtk::STACK_TRANSITION_TYPE_NONE);
  if (!pictured) {
    queue_draw();
    done_.emit();
    return;
  }
  running_ = true;
  frames_ = std::move(frames);
  forward_ = forward;
  controller_.stop();
  controller_.setDuration(duration);
  // A pop runs from 1 to 0, so one frame function serves both directions.
  controller_.setValue(forward ? 0.0 : 1.0);
  controller_.animateTo(forward ? 1.0 : 0.0);
  started_.emit();
}

// Stops the clock but leaves the transition running, so this frame stays until it is finished or
// replaced. Values are clamped: 1.5 holds at 1.
void PageTransitionLayer::holdPageTransitionAt(double v) {
  if (!running_) return;
  controller_.stop();
  controller_.setValue(std::clamp(v, 0.0, 1.0));
}

void PageTransitionLayer::finishPageTransition() {
  if (running_) end();
}

void PageTransitionLayer::end() {
  if (!running_) return;
  controller_.stop();
  // State is cleared before done_ is emitted, so a handler sees no transition running and can
  // start another.
  running_ = false;
  frames_ = {};
  queue_draw();
  done_.emit();
}

void PageTransitionLayer::on_unrealize() {
  // The picture belongs to the window's display.
  if (running_) end();
  picture_ = {};
  Gtk::Stack::on_unrealize();
}

std::optional<PageTransitionFrame> PageTransitionLayer::currentFrame() const {
  if (!running_) return std::nullopt;
  return frames_(controller_.value(), get_allocated_width(), get_allocated_height());
}

bool PageTransitionLayer::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!running_) return Gtk::Stack::on_draw(cr);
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
  // Painted between the two pages, so it darkens only the lower one.
  if (frame.scrimAlpha > 0) {
    cr->save();
    cr->set_source_rgba(0, 0, 0, frame.scrimAlpha);
    cr->paint();
    cr->restore();
  }
  const double opacity = std::clamp(frame.opacity, 0.0, 1.0);
  if (opacity <= 0) return true;
  cr->save();
  // A negative width or height in the frame stands for the layer's full size.
  roundedRectangle(cr, frame.left, frame.top, frame.width < 0 ? width : frame.width,
                   frame.height < 0 ? height : frame.height, frame.radius);
  cr->clip();
  // The page on top keeps its full size and moves with the window's corner.
  cr->translate(frame.left, frame.top);
  if (!forward_) {
    paintPicture(opacity);
  } else if (opacity >= 1) {
    Gtk::Stack::on_draw(cr);
  } else {
    // The live page is drawn into a group first, so it fades as one image and its overlapping
    // widgets do not show through each other.
    cr->push_group();
    Gtk::Stack::on_draw(cr);
    cr->pop_group_to_source();
    cr->paint_with_alpha(opacity);
  }
  cr->restore();
  return true;
}

}  // namespace lumarex::ui
