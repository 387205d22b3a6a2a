#include "ui/features/media_overlay/media_overlay_fade.hpp"

#include <gdk/gdk.h>
#include <gtkmm/overlay.h>

namespace lumarex::ui {

MediaOverlayFade::MediaOverlayFade(Gtk::Widget& child, bool visible) : visible_(visible), opacity_(visible ? 1 : 0) {
  set_name("media-overlay-fade");
  // A window of its own, so an input shape covers every child.
  set_visible_window(true);
  set_app_paintable(true);
  set_above_child(false);
  add(child);
  child.show();
  animation_ = std::make_unique<AnimationController>(*this, kDuration, curves::easeOutCubic);
  animation_->setValue(opacity_);
  set_opacity(opacity_);
  animation_->signal_value().connect([this](double value) {
    opacity_ = value;
    set_opacity(value);
  });
}

void MediaOverlayFade::setShown(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  applyInputShape();
  animation_->animateTo(visible ? 1.0 : 0.0);
}

void MediaOverlayFade::on_realize() {
  Gtk::EventBox::on_realize();
  applyInputShape();
}

// An empty input shape on our window makes the whole subtree transparent to
// the pointer, so a hidden bar never eats a tap meant for the picture.
void MediaOverlayFade::applyInputShape() {
  // Laid over a picture, the overlay wraps us in a window of its own, which
  // must let the pointer through as well.
  if (auto* overlay = dynamic_cast<Gtk::Overlay*>(get_parent()); overlay != nullptr && overlay->get_child() != this)
    overlay->set_overlay_pass_through(*this, !visible_);
  if (!get_realized()) return;
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(gobj()));
  if (window == nullptr) return;
  if (visible_) {
    gdk_window_input_shape_combine_region(window, nullptr, 0, 0);
  } else {
    cairo_region_t* empty = cairo_region_create();
    gdk_window_input_shape_combine_region(window, empty, 0, 0);
    cairo_region_destroy(empty);
  }
}

}  // namespace lumarex::ui
