/*
 * Wraps a child in an event box whose gesture watches for the back button and runs the callback on
 * a press, skipping touchscreens.
 */
#include "ui/widgets/pointer_back_listener.hpp"

#include <gtk/gtk.h>

namespace lumarex::ui {

PointerBackListener::PointerBackListener(std::function<void()> onBack, Gtk::Widget& child)
    : onBack_(std::move(onBack)) {
  // The box draws no background of its own, so what lies behind the child still shows.
  set_visible_window(false);
  add_events(Gdk::BUTTON_PRESS_MASK);
  add(child);
  press_ = Gtk::GestureMultiPress::create(*this);
  press_->set_button(kBackButton);
  // Seen on the way down to the child, never claimed: the child keeps it.
  press_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  press_->signal_pressed().connect([this](int, double, double) {
    const GdkEvent* event = gtk_gesture_get_last_event(
        GTK_GESTURE(press_->gobj()), gtk_gesture_get_last_updated_sequence(GTK_GESTURE(press_->gobj())));
    if (event == nullptr || event->type != GDK_BUTTON_PRESS) return;
    GdkDevice* device = gdk_event_get_source_device(event);
    if (device != nullptr && gdk_device_get_source(device) == GDK_SOURCE_TOUCHSCREEN) return;
    if (onBack_) {
      // The copy keeps the callback alive while it runs, even if it destroys this widget.
      auto back = onBack_;
      back();
    }
  });
}

}  // namespace lumarex::ui
