/*
 * Turns pointer input on a thin strip into callbacks and paints the strip in the primary colour at
 * an animated alpha. Dragging and hovering are reported outward and do not recolour the strip
 * themselves: the owner answers by calling setState(), which picks a target alpha and starts the
 * animation that redraws it.
 */
#include "ui/screens/home/sidebar_resize_handle.hpp"

#include <gdkmm/cursor.h>

#include "screen_logic/home/home_layout_rules.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

SidebarResizeHandle::SidebarResizeHandle(Callbacks callbacks)
    : callbacks_(std::move(callbacks)),
      alpha_(targetAlpha(false, false)),
      fromAlpha_(alpha_),
      toAlpha_(alpha_),
      colour_(std::make_unique<AnimationController>(*this, std::chrono::milliseconds(home::kHandleColourAnimationMs),
                                                    curves::easeOutCubic)) {
  set_name("sidebar-resize-handle");
  set_size_request(static_cast<int>(home::kHandleWidth), -1);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK | Gdk::ENTER_NOTIFY_MASK |
             Gdk::LEAVE_NOTIFY_MASK);
  drag_ = Gtk::GestureDrag::create(*this);
  drag_->set_button(GDK_BUTTON_PRIMARY);
  drag_->signal_drag_begin().connect([this](double, double) {
    lastOffset_ = 0;
    dragging_ = true;
    if (callbacks_.onDragStart) callbacks_.onDragStart();
  });
  drag_->signal_drag_update().connect([this](double offsetX, double) {
    // The gesture reports the offset from where the drag began, while onDragUpdate takes steps.
    // Offsets 3, 5, 4 are passed on as 3, 2, -1.
    const double dx = offsetX - lastOffset_;
    lastOffset_ = offsetX;
    if (dx != 0 && callbacks_.onDragUpdate) callbacks_.onDragUpdate(dx);
  });
  drag_->signal_drag_end().connect([this](double, double) { endDrag(); });
  // A drag the system takes away still keeps the width it reached.
  drag_->signal_cancel().connect([this](GdkEventSequence*) { endDrag(); });
  colour_->signal_value().connect([this](double v) {
    // The controller's value v blends the two ends: from 0.12 to 0.32, v = 0.5 draws 0.22.
    alpha_ = fromAlpha_ + (toAlpha_ - fromAlpha_) * v;
    queue_draw();
  });
}

double SidebarResizeHandle::targetAlpha(bool dragging, bool hovered) {
  if (dragging) return 0.52;
  return hovered ? 0.32 : 0.12;
}

void SidebarResizeHandle::setState(bool dragging, bool hovered) {
  const double target = targetAlpha(dragging, hovered);
  // Compared with the target and not the alpha drawn now, so repeating a state in mid-animation
  // does not restart it.
  if (target == toAlpha_) return;
  // Starting from the alpha on screen avoids a jump when a change interrupts another.
  fromAlpha_ = alpha_;
  toAlpha_ = target;
  colour_->setValue(0);
  colour_->forward();
}

void SidebarResizeHandle::on_realize() {
  Gtk::DrawingArea::on_realize();
  get_window()->set_cursor(Gdk::Cursor::create(get_display(), "col-resize"));
}

bool SidebarResizeHandle::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  setSourceColor(cr, themeColor(*this, "lumarex_primary", Color(0xFF3F51B5)).withOpacity(alpha_));
  cr->paint();
  return true;
}

void SidebarResizeHandle::endDrag() {
  // Both the end and the cancel signal lead here, and the flag makes sure that onDragEnd runs once
  // per drag.
  if (!dragging_) return;
  dragging_ = false;
  if (callbacks_.onDragEnd) callbacks_.onDragEnd();
}

bool SidebarResizeHandle::on_enter_notify_event(GdkEventCrossing*) {
  if (!hovered_) {
    hovered_ = true;
    if (callbacks_.onHoverChanged) callbacks_.onHoverChanged(true);
  }
  return false;
}

bool SidebarResizeHandle::on_leave_notify_event(GdkEventCrossing* event) {
  // The pointer leaves a one-pixel line at once while dragging; the drag
  // keeps it hovered until it ends.
  if (hovered_ && event->mode == GDK_CROSSING_NORMAL) {
    hovered_ = false;
    if (callbacks_.onHoverChanged) callbacks_.onHoverChanged(false);
  }
  return false;
}

}  // namespace lumarex::ui
