/*
 * Shows a picture scaled to its area with a crop frame over it and turns pointer drags into
 * proposed rectangles. The start of a drag decides what is grabbed, each update converts the step
 * since the last one into picture units and passes the result to the callback, and the end or a
 * cancel lets go. After construction only setRect changes the stored rectangle, so the next step
 * builds on what the owner has put back by then.
 */
#include "ui/features/media_actions/crop/crop_overlay.hpp"

#include <cmath>
#include <utility>

#include "ui/features/media_actions/crop/crop_painter.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

CropOverlay::CropOverlay(Picture picture, CropBounds bounds, CropRect rect, std::function<void(CropRect)> onChanged,
                         std::optional<double> lockedRatio)
    : picture_(std::move(picture)),
      bounds_(bounds),
      rect_(rect),
      onChanged_(std::move(onChanged)),
      lockedRatio_(lockedRatio) {
  set_name("crop-overlay");
  set_hexpand(true);
  set_vexpand(true);
  // The whole area takes the pointer, also where no picture is drawn.
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK);
  drag_ = Gtk::GestureDrag::create(*this);
  drag_->set_button(GDK_BUTTON_PRIMARY);
  drag_->signal_drag_begin().connect(sigc::mem_fun(*this, &CropOverlay::onDragBegin));
  drag_->signal_drag_update().connect(sigc::mem_fun(*this, &CropOverlay::onDragUpdate));
  drag_->signal_drag_end().connect([this](double, double) { onDragEnd(); });
  drag_->signal_cancel().connect([this](GdkEventSequence*) { onDragEnd(); });
}

void CropOverlay::setRect(CropRect rect) {
  if (rect == rect_) return;
  rect_ = rect;
  queue_draw();
}

void CropOverlay::setPicture(Picture picture) {
  picture_ = std::move(picture);
  rescale();
  queue_draw();
}

CropOverlayLayout CropOverlay::layout() const {
  return CropOverlayLayout::fit(bounds_, get_allocated_width(), get_allocated_height());
}

void CropOverlay::on_size_allocate(Gtk::Allocation& allocation) {
  // Compared before the base call, which stores the new allocation and would make both sizes
  // equal. A missing fitted_ counts as resized, so a picture that had no room before gets another
  // try.
  const bool resized =
      allocation.get_width() != get_allocated_width() || allocation.get_height() != get_allocated_height() || !fitted_;
  Gtk::DrawingArea::on_size_allocate(allocation);
  if (resized) rescale();
}

void CropOverlay::rescale() {
  fitted_.clear();
  const CropOverlayLayout fit = layout();
  const int width = int(std::lround(fit.fittedWidth));
  const int height = int(std::lround(fit.fittedHeight));
  // With no picture, or a side that rounds to 0, fitted_ stays null and on_draw paints the frame
  // alone.
  if (!picture_ || width < 1 || height < 1) return;
  fitted_ = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
  auto cr = Cairo::Context::create(fitted_);
  // Each axis has its own factor because both target sides were rounded. A picture 2048 wide shown
  // 512 wide is drawn at 0.25.
  cr->scale(double(width) / picture_->get_width(), double(height) / picture_->get_height());
  cr->set_source(picture_, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr->cobj()), CAIRO_FILTER_GOOD);
  cr->paint();
}

bool CropOverlay::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const CropOverlayLayout fit = layout();
  if (fitted_) {
    // Whole-pixel offsets keep the cached copy from being resampled and blurred a second time.
    cr->set_source(fitted_, std::round(fit.offsetX), std::round(fit.offsetY));
    cr->paint();
  }
  paintCropFrame(cr, get_allocated_width(), get_allocated_height(), fit.onScreen(rect_),
                 themeColor(*this, "lumarex_primary", Color(0xFF3F51B5)));
  return true;
}

void CropOverlay::onDragBegin(double x, double y) {
  lastOffsetX_ = 0;
  lastOffsetY_ = 0;
  grab_ = cropGrabAt(layout().onScreen(rect_), x, y);
}

void CropOverlay::onDragUpdate(double offsetX, double offsetY) {
  // The gesture reports offsets from the start of the drag, while rect_ may already hold the
  // earlier steps, so only the difference counts. Offsets 10 and then 15 at scale 0.5 give steps
  // of 20 and 10 picture units.
  const double dx = offsetX - lastOffsetX_;
  const double dy = offsetY - lastOffsetY_;
  lastOffsetX_ = offsetX;
  lastOffsetY_ = offsetY;
  const double scale = layout().scale;
  // Written as a negation so that NaN returns here too, before the divisions below.
  if (!(scale > 0)) return;
  std::optional<CropRect> next;
  if (grab_.handle) {
    next = rect_.resizedFrom(*grab_.handle, bounds_, lockedRatio_, dx / scale, dy / scale);
  } else if (grab_.moving) {
    next = rect_.movedBy(bounds_, dx / scale, dy / scale);
  }
  if (next && onChanged_) onChanged_(*next);
}

void CropOverlay::onDragEnd() {
  grab_ = {};
}

}  // namespace lumarex::ui
