/*
 * Turns GTK's button, touch, scroll and pinch events into PointerEvents, feeds them to adapter_,
 * and draws content_ under the transform that model_ then holds. Input, layout and animation
 * frames follow one order: the model is brought up to date, content_ is told through
 * viewChanged(), and a redraw is queued or comes with the new layout. While the adapter needs
 * frames, a tick callback on the frame clock repeats this, and it ends itself once the motion is
 * over.
 */
#include "ui/features/viewer/zoomable_media_surface_view.hpp"

#include <glibmm/miscutils.h>
#include <gtkmm/settings.h>

namespace lumarex::ui {
namespace {

// Events carry the X server's time; the frame clock runs on the monotonic
// clock. Both sides of the adapter use the monotonic clock so a held-back
// tap and a release velocity compare like with like.
double nowMs() {
  // The monotonic time is in microseconds: 1500250 becomes 1500.25, the fraction kept by dividing
  // as a double.
  return static_cast<double>(g_get_monotonic_time()) / 1000.0;
}

InputSource sourceOf(GdkEvent* event) {
  GdkDevice* device = gdk_event_get_source_device(event);
  if (!device) return InputSource::mouse;
  switch (gdk_device_get_source(device)) {
    case GDK_SOURCE_TOUCHSCREEN:
      return InputSource::touchscreen;
    case GDK_SOURCE_TOUCHPAD:
      return InputSource::touchpad;
    case GDK_SOURCE_PEN:
      return InputSource::pen;
    case GDK_SOURCE_ERASER:
      return InputSource::eraser;
    default:
      return InputSource::mouse;
  }
}

ZoomGestureSettings desktopGestureSettings() {
  ZoomGestureSettings settings;
  if (auto gtk = Gtk::Settings::get_default()) {
    int time = 0;
    int distance = 0;
    int threshold = 0;
    g_object_get(gtk->gobj(), "gtk-double-click-time", &time, "gtk-double-click-distance", &distance,
                 "gtk-dnd-drag-threshold", &threshold, nullptr);
    // Zero or negative values leave the defaults of ZoomGestureSettings standing. The settings are
    // read once, as the view is constructed, so a later change on the desktop does not reach an
    // existing view.
    if (time > 0) settings.doubleClickMs = time;
    if (distance > 0) settings.doubleClickDistance = distance;
    if (threshold > 0) settings.dragThreshold = threshold;
  }
  return settings;
}

}  // namespace

ZoomableMediaSurfaceView::ZoomableMediaSurfaceView(ZoomableDrawable& content, ZoomSurfaceCallbacks callbacks,
                                                   ZoomCarryPredictor* carryPredictor)
    : content_(content), model_(std::move(callbacks), carryPredictor), adapter_(model_, desktopGestureSettings()) {
  set_name("zoomable-media-surface");
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK | Gdk::SCROLL_MASK |
             Gdk::SMOOTH_SCROLL_MASK | Gdk::TOUCH_MASK | Gdk::TOUCHPAD_GESTURE_MASK);
  // Goes to the model directly, because setCurrent() would call content_.viewChanged() while
  // content_ may still be under construction: ZoomableLocalFileImage makes this view from *this in
  // a member initializer, before its later fields exist.
  model_.setCurrent(true);
}

ZoomableMediaSurfaceView::~ZoomableMediaSurfaceView() {
  if (tick_) remove_tick_callback(tick_);
}

void ZoomableMediaSurfaceView::setContent(double aspectRatio, std::optional<ViewerSize> pixelSize,
                                          const std::string& contentKey, const std::string& accessibleName) {
  model_.setContent(aspectRatio, pixelSize, contentKey);
  content_.viewChanged();
  // The picture is read out by its file name, as the grid names its tiles.
  if (auto accessible = get_accessible()) {
    accessible->set_name(accessibleName.empty() ? Glib::path_get_basename(contentKey) : accessibleName);
  }
  queue_draw();
}

void ZoomableMediaSurfaceView::setCurrent(bool current) {
  model_.setCurrent(current);
  content_.viewChanged();
  queue_draw();
}

void ZoomableMediaSurfaceView::setCallbacks(ZoomSurfaceCallbacks callbacks) {
  model_.setCallbacks(std::move(callbacks));
}

void ZoomableMediaSurfaceView::setCarryPredictor(ZoomCarryPredictor* predictor) {
  model_.setCarryPredictor(predictor);
}

ViewerRect ZoomableMediaSurfaceView::contentOnScreen() const {
  return toScreen(model_.geometry().rect);
}

ViewerRect ZoomableMediaSurfaceView::toScreen(const ViewerRect& content) const {
  // As on_draw sets up the drawing.
  const auto& t = model_.transform();
  // Scaled first, then shifted: with s 2, ty -30 and a dismiss offset of 15, a top of 20 lands at
  // 40 - 30 + 15 = 25. This must change together with on_draw().
  return {content.left * t.s + t.tx, content.top * t.s + t.ty + model_.dismissOffset(), content.width * t.s,
          content.height * t.s};
}

void ZoomableMediaSurfaceView::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::DrawingArea::on_size_allocate(allocation);
  model_.setViewport({static_cast<double>(allocation.get_width()), static_cast<double>(allocation.get_height())});
  model_.setDevicePixelRatio(get_scale_factor());
  // Comes after the base call and the new viewport, since content_ may read both the allocated
  // size and the model's transform, as ZoomableLocalFileImage does.
  content_.viewChanged();
  ensureTicking();
}

bool ZoomableMediaSurfaceView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const auto& t = model_.transform();
  cr->save();
  // Translating before scaling keeps the shift in widget units; the other way round it would grow
  // with the zoom.
  cr->translate(t.tx, t.ty + model_.dismissOffset());
  cr->scale(t.s, t.s);
  content_.drawContent(cr, get_allocated_width(), get_allocated_height());
  cr->restore();
  return true;
}

// Returning false leaves an event to GTK's further handling. That goes for other mouse buttons,
// sideways wheel clicks and GTK's own double-press events, none of which reach the adapter.
bool ZoomableMediaSurfaceView::on_event(GdkEvent* event) {
  PointerEvent pointer;
  pointer.source = sourceOf(event);
  pointer.timeMs = nowMs();
  switch (event->type) {
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
      // Double presses are told apart by the adapter itself.
      if (event->button.button != GDK_BUTTON_PRIMARY) return false;
      pointer.type = event->type == GDK_BUTTON_PRESS ? PointerEventType::press : PointerEventType::release;
      pointer.x = event->button.x;
      pointer.y = event->button.y;
      break;
    case GDK_MOTION_NOTIFY:
      pointer.type = PointerEventType::motion;
      pointer.x = event->motion.x;
      pointer.y = event->motion.y;
      break;
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
      pointer.type = event->type == GDK_TOUCH_BEGIN    ? PointerEventType::press
                     : event->type == GDK_TOUCH_UPDATE ? PointerEventType::motion
                     : event->type == GDK_TOUCH_END    ? PointerEventType::release
                                                       : PointerEventType::cancel;
      // Tells the fingers apart when several touch at once.
      pointer.sequence = reinterpret_cast<std::uintptr_t>(event->touch.sequence);
      pointer.x = event->touch.x;
      pointer.y = event->touch.y;
      break;
    case GDK_SCROLL: {
      pointer.x = event->scroll.x;
      pointer.y = event->scroll.y;
      if (event->scroll.is_stop) {
        pointer.type = PointerEventType::scrollStop;
        break;
      }
      pointer.type = PointerEventType::scroll;
      switch (event->scroll.direction) {
        case GDK_SCROLL_UP:
          pointer.dy = -1;
          break;
        case GDK_SCROLL_DOWN:
          pointer.dy = 1;
          break;
        case GDK_SCROLL_SMOOTH:
          pointer.dx = event->scroll.delta_x;
          pointer.dy = event->scroll.delta_y;
          break;
        default:
          return false;
      }
      break;
    }
    case GDK_TOUCHPAD_PINCH: {
      const auto& pinch = event->touchpad_pinch;
      // A cancelled pinch ends like a finished one: whatever is neither begin nor update becomes
      // pinchEnd.
      pointer.type = pinch.phase == GDK_TOUCHPAD_GESTURE_PHASE_BEGIN    ? PointerEventType::pinchBegin
                     : pinch.phase == GDK_TOUCHPAD_GESTURE_PHASE_UPDATE ? PointerEventType::pinchUpdate
                                                                        : PointerEventType::pinchEnd;
      pointer.source = InputSource::touchpad;
      pointer.x = pinch.x;
      pointer.y = pinch.y;
      pointer.scale = pinch.scale;
      break;
    }
    default:
      return false;
  }
  // Animations started by this event begin now, not at the last frame.
  adapter_.advanceTo(pointer.timeMs);
  adapter_.feed(pointer);
  afterInput();
  return true;
}

void ZoomableMediaSurfaceView::afterInput() {
  content_.viewChanged();
  queue_draw();
  ensureTicking();
}

void ZoomableMediaSurfaceView::ensureTicking() {
  // A set tick_ means a callback is already running, and a second would advance the adapter twice
  // per frame.
  if (tick_ || !adapter_.needsFrames()) return;
  tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
    adapter_.advanceTo(nowMs());
    content_.viewChanged();
    queue_draw();
    if (adapter_.needsFrames()) return true;
    // Returning false removes the callback. A stale id left here would keep ensureTicking() from
    // starting the next one and make the destructor remove a callback that is gone.
    tick_ = 0;
    return false;
  });
}

}  // namespace lumarex::ui
