/*
 * Turns a pull past the top of a scroll view into a request to close. Touchpad scrolls and touch
 * drags feed the same tracker; when it reports a release, handle() starts the settle or the leave
 * animation. Both animations only queue redraws (leave also fades the child), and on_draw reads
 * the resulting offset and shifts the whole box by it. The close callback runs when the leave
 * animation completes, not at the release itself.
 */
#include "ui/widgets/pull_down_to_close.hpp"

#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>

namespace lumarex::ui {

namespace {

// Searches depth first in child order, the widget itself included, so an outer scroll view wins
// over one nested inside it. Null when there is none.
Gtk::ScrolledWindow* nearestScrollView(Gtk::Widget& widget) {
  if (auto* scrolled = dynamic_cast<Gtk::ScrolledWindow*>(&widget)) return scrolled;
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
    for (Gtk::Widget* child : container->get_children())
      if (auto* found = nearestScrollView(*child)) return found;
  return nullptr;
}

}  // namespace

PullDownToClose::PullDownToClose(std::function<void()> onClose, Gtk::Widget& child, bool enabled)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), onClose_(std::move(onClose)), child_(child) {
  set_name("PullDownToClose");
  tracker_.setEnabled(enabled);
  pack_start(child, true, true);
  child.show();
  // Its value is read in contentOffset(); the handler only has to ask for a new frame.
  settle_ = std::make_unique<AnimationController>(*this, std::chrono::milliseconds(180));
  settle_->signal_value().connect([this](double) { queue_draw(); });
  leave_ = std::make_unique<AnimationController>(*this, std::chrono::milliseconds(260));
  leave_->signal_value().connect([this](double) {
    child_.set_opacity(tracker_.contentOpacity(curves::easeIn.transform(leave_->value())));
    queue_draw();
  });
  // The completion handler tests this token before it touches a member, because `this` may be gone
  // by then.
  LifeToken alive = life_.token();
  leave_->signal_completed().connect([this, alive] {
    if (!alive || !get_mapped() || !onClose_) return;
    // Run from a copy: closing may destroy this widget, and onClose_ with it, while the call is
    // still running.
    auto close = onClose_;
    close();
  });

  scrolled_ = nearestScrollView(child);
  // Without a scroll view no input is connected, and offset() and minExtent() both report 0.
  if (scrolled_ == nullptr) return;
  scrolled_->add_events(Gdk::SMOOTH_SCROLL_MASK);
  // Connected to run before the scroll view's own handler, so returning true keeps the event from
  // scrolling the view.
  scrollEvents_ = scrolled_->signal_scroll_event().connect(
      [this](GdkEventScroll* event) {
        // Wheel clicks arrive as discrete directions and stay with the scroll view, as do smooth
        // scrolls from devices other than touchpads.
        if (event->direction != GDK_SCROLL_SMOOTH) return false;
        GdkDevice* device = gdk_event_get_source_device(reinterpret_cast<GdkEvent*>(event));
        if (device == nullptr || gdk_device_get_source(device) != GDK_SOURCE_TOUCHPAD) return false;
        if (gdk_event_is_scroll_stop_event(reinterpret_cast<GdkEvent*>(event))) {
          touchpadScrollEnd();
          return false;
        }
        // Decided before touchpadScroll(), which changes the pulled amount. The half pixel absorbs
        // rounding in the scroll position. A delta_y of -1.5 is then fed as -15 pixels.
        const bool pulling = tracker_.pulled() > 0 || (event->delta_y < 0 && offset() <= minExtent() + 0.5);
        touchpadScroll(event->delta_y * kPixelsPerScrollStep);
        return pulling;  // a pull at the top is ours; the view is at its top anyway
      },
      false);
  touch_ = Gtk::GestureDrag::create(*scrolled_);
  touch_->set_touch_only(true);
  // In the capture phase the gesture sees a touch before the widgets inside the scroll view do.
  touch_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  touch_->signal_drag_begin().connect([this](double, double) { dragBegin(); });
  touch_->signal_drag_update().connect([this](double, double dy) { dragUpdate(dy); });
  touch_->signal_drag_end().connect([this](double, double) { dragEnd(); });
}

PullDownToClose::~PullDownToClose() {
  // Revoked first, so a late completion does nothing. The idle timeout captures a bare `this` and
  // would otherwise fire on a destroyed widget.
  life_.revoke();
  idleEnd_.disconnect();
  scrollEvents_.disconnect();
}

double PullDownToClose::windowHeight() const {
  const Gtk::Widget* top = const_cast<PullDownToClose*>(this)->get_toplevel();
  return top != nullptr ? top->get_allocated_height() : get_allocated_height();
}

double PullDownToClose::offset() const {
  return scrolled_ ? scrolled_->get_vadjustment()->get_value() : 0.0;
}

double PullDownToClose::minExtent() const {
  return scrolled_ ? scrolled_->get_vadjustment()->get_lower() : 0.0;
}

void PullDownToClose::touchpadScroll(double dy) {
  // There is no begin event for a touchpad scroll, so the first step opens the gesture and the
  // tracker decides there whether it is armed. A running settle is stopped so that it does not
  // compete with the new pull.
  if (!inScroll_) {
    inScroll_ = true;
    tracker_.scrollStart(true, offset(), minExtent());
    if (tracker_.armed()) settle_->stop();
  }
  if (tracker_.armed()) {
    // Once something is pulled, steps back into the content also go to the tracker as overscroll,
    // with their positive sign, rather than as a scroll position.
    if (dy < 0 || tracker_.pulled() > 0) {
      // Beyond the top of this clamping view: overscroll.
      tracker_.overscroll(dy, true);
    } else {
      // The scroll view has not handled this event yet, so its adjustment still holds the old
      // value: at offset 0 a step of 10 is reported as 10.
      handle(tracker_.scrollUpdate(true, offset() + dy, minExtent(), windowHeight()));
    }
  }
  queue_draw();
  restartIdleEnd();
}

void PullDownToClose::touchpadScrollEnd() {
  idleEnd_.disconnect();
  // A stop event and the idle timeout can both end one gesture; the second finds inScroll_ false
  // and releases nothing.
  if (!inScroll_) return;
  inScroll_ = false;
  handle(tracker_.scrollEnd(windowHeight()));
}

void PullDownToClose::restartIdleEnd() {
  // Each step replaces the pending timeout, so it fires only after 150 ms without a step.
  idleEnd_.disconnect();
  // Touchpads without a stop event: the gesture ends when the steps stop.
  idleEnd_ = Glib::signal_timeout().connect(
      [this] {
        touchpadScrollEnd();
        return false;
      },
      static_cast<unsigned>(kScrollIdleEnd.count()));
}

void PullDownToClose::dragBegin() {
  // The gesture reports its distance from the start point, so the last total begins at 0 with
  // every drag.
  dragLast_ = 0;
  tracker_.scrollStart(true, offset(), minExtent());
  if (tracker_.armed()) settle_->stop();
}

void PullDownToClose::dragUpdate(double totalDy) {
  // Totals become steps: reports of 12 and then 20 give steps of 12 and 8.
  const double step = totalDy - dragLast_;
  dragLast_ = totalDy;
  // Dragging down (positive) pulls; the overscroll amount is negative then.
  if (tracker_.armed()) {
    // With something pulled, a finger moving back up by 5 is passed on as an overscroll of +5.
    if (step > 0 || tracker_.pulled() > 0)
      tracker_.overscroll(-step, true);
    else
      handle(tracker_.scrollUpdate(true, offset() - step, minExtent(), windowHeight()));
  }
  queue_draw();
}

void PullDownToClose::dragEnd() {
  handle(tracker_.scrollEnd(windowHeight()));
}

// Updates can return a release as well as the end of a gesture, so both paths come through here.
// Setting the value to 0 before forward() lets an animation that already ran play again from its
// start.
void PullDownToClose::handle(PullDownTracker::Release release) {
  switch (release) {
    case PullDownTracker::Release::leave:
      leave_->setValue(0);
      leave_->forward();
      break;
    case PullDownTracker::Release::settle:
      settle_->setValue(0);
      settle_->forward();
      break;
    case PullDownTracker::Release::none:
      break;
  }
  queue_draw();
}

double PullDownToClose::contentOffset() const {
  const double settle = curves::easeOutCubic.transform(settle_->value());
  // The settle value counts only while that animation runs; otherwise null is passed, so that a
  // finished value is not applied to a later pull.
  const bool settling = settle_->isAnimating();
  return tracker_.contentOffset(settling ? &settle : nullptr, curves::easeIn.transform(leave_->value()),
                                windowHeight());
}

bool PullDownToClose::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double dy = contentOffset();
  if (dy == 0) return Gtk::Box::on_draw(cr);
  // Only the drawing moves; the allocations stay where they are. The restore gives the context
  // back unshifted.
  cr->save();
  cr->translate(0, dy);
  const bool handled = Gtk::Box::on_draw(cr);
  cr->restore();
  return handled;
}

}  // namespace lumarex::ui
