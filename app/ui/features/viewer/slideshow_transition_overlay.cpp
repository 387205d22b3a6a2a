/*
 * Takes still pictures of two pages and blends them while a slideshow moves from one to the other.
 * A page is drawn into a surface, the overlay starts with two of these, and each new value asks
 * for a redraw that mixes them. Clearing turns the pictures into spares, which can be handed back
 * to the picture functions for the next fade. The pictures do not follow later changes in the
 * pages.
 */
#include "ui/features/viewer/slideshow_transition_overlay.hpp"

#include <cairo.h>
#include <gtk/gtk.h>
#ifdef CAIRO_HAS_XLIB_SURFACE
#include <cairo-xlib.h>
#endif

#include <algorithm>
#include <optional>

namespace lumarex::ui {

namespace {

struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};

// The size in device pixels of a picture drawn earlier; none for a surface
// of a kind pictures are never made in.
std::optional<PixelSize> pixelSizeOf(cairo_surface_t* surface) {
  switch (cairo_surface_get_type(surface)) {
    case CAIRO_SURFACE_TYPE_IMAGE:
      // Another format counts as no match, so such a surface is replaced rather than drawn into.
      if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) return std::nullopt;
      return PixelSize{cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)};
#ifdef CAIRO_HAS_XLIB_SURFACE
    case CAIRO_SURFACE_TYPE_XLIB:
      return PixelSize{cairo_xlib_surface_get_width(surface), cairo_xlib_surface_get_height(surface)};
#endif
    default:
      return std::nullopt;
  }
}

// The window pictures of `widget` are made like, once it is in a realized toplevel.
GdkWindow* compositedWindowOf(Gtk::Widget& widget) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget.gobj());
  // GTK returns the topmost ancestor even when it is no window, hence the second test.
  if (toplevel == nullptr || !gtk_widget_is_toplevel(toplevel) || !gtk_widget_get_realized(toplevel)) return nullptr;
  return gtk_widget_get_window(toplevel);
}

// Draws `widget` as it is now over the whole of `surface`; `clear` first
// when the surface holds an earlier picture.
void drawInto(Gtk::Widget& widget, const Cairo::RefPtr<Cairo::Surface>& surface, int scale, bool clear) {
  // Set on reused surfaces too, because equal pixels do not mean equal scale: 800 × 500 at scale 2
  // and 1600 × 1000 at scale 1 both need 1600 × 1000 pixels.
  cairo_surface_set_device_scale(surface->cobj(), scale, scale);
  auto cr = Cairo::Context::create(surface);
  if (clear) {
    cr->save();
    // Without this the earlier picture would show through wherever the widget paints nothing or is
    // translucent. The restore brings back normal drawing for the widget.
    cr->set_operator(Cairo::OPERATOR_CLEAR);
    cr->paint();
    cr->restore();
  }
  // A page beside the viewport is laid out but not mapped: mapped for the picture.
  const bool hidden = !widget.get_child_visible();
  if (hidden) widget.set_child_visible(true);
  gtk_widget_draw(widget.gobj(), cr->cobj());
  if (hidden) widget.set_child_visible(false);
}

}  // namespace

Cairo::RefPtr<Cairo::ImageSurface> pictureOf(Gtk::Widget& widget, Cairo::RefPtr<Cairo::ImageSurface> reuse) {
  const int width = widget.get_allocated_width();
  const int height = widget.get_allocated_height();
  // GTK reports 1 × 1 for a widget that has not been laid out.
  if (width <= 1 || height <= 1) return {};
  const int scale = widget.get_scale_factor();
  const bool reused = reuse && reuse->get_format() == Cairo::FORMAT_ARGB32 && reuse->get_width() == width * scale &&
                      reuse->get_height() == height * scale;
  // A new image surface starts fully transparent, so a reused one alone needs clearing.
  auto surface =
      reused ? std::move(reuse) : Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width * scale, height * scale);
  drawInto(widget, surface, scale, reused);
  return surface;
}

Cairo::RefPtr<Cairo::Surface> blankWindowPicture(Gtk::Widget& widget) {
  const int width = widget.get_allocated_width();
  const int height = widget.get_allocated_height();
  GdkWindow* window = compositedWindowOf(widget);
  if (window == nullptr || width <= 1 || height <= 1) return {};
  // Width and height are in logical units; GDK applies the window's scale. The final true hands
  // the new surface's reference to the wrapper, so it is not counted twice.
  Cairo::RefPtr<Cairo::Surface> surface(
      new Cairo::Surface(gdk_window_create_similar_surface(window, CAIRO_CONTENT_COLOR_ALPHA, width, height), true));
  // A new pixmap's pixels are undefined, and its memory is touched first
  // here rather than by the first fade that draws into it.
  auto cr = Cairo::Context::create(surface);
  cr->set_operator(Cairo::OPERATOR_CLEAR);
  cr->paint();
  return surface;
}

Cairo::RefPtr<Cairo::Surface> windowPictureOf(Gtk::Widget& widget, Cairo::RefPtr<Cairo::Surface> reuse) {
  // The cast gives nothing for a surface that is not an image, and a new image is then made.
  if (compositedWindowOf(widget) == nullptr)
    return pictureOf(widget, Cairo::RefPtr<Cairo::ImageSurface>::cast_dynamic(std::move(reuse)));
  const int width = widget.get_allocated_width();
  const int height = widget.get_allocated_height();
  if (width <= 1 || height <= 1) return {};
  const int scale = widget.get_scale_factor();
  // An empty size never equals a real one, so an unknown kind of surface falls through to a new
  // picture.
  const bool reused = reuse && pixelSizeOf(reuse->cobj()) == PixelSize{width * scale, height * scale};
  auto surface = reused ? std::move(reuse) : blankWindowPicture(widget);
  if (!surface) return {};
  drawInto(widget, surface, scale, reused);
  return surface;
}

SlideshowTransitionOverlay::SlideshowTransitionOverlay() {
  set_name("slideshow-transition");
  // Keeps a show_all on a parent from revealing the overlay; start() shows it.
  set_no_show_all(true);
  set_can_focus(false);
}

// Begins at value 0. Pictures still held from an earlier fade are released here, not kept as
// spares, so clear() must come first if they are to be reused.
void SlideshowTransitionOverlay::start(Cairo::RefPtr<Cairo::Surface> outgoing, Cairo::RefPtr<Cairo::Surface> incoming,
                                       SlideshowTransitionKind kind) {
  outgoing_ = std::move(outgoing);
  incoming_ = std::move(incoming);
  kind_ = kind;
  value_ = 0;
  show();
  queue_draw();
}

void SlideshowTransitionOverlay::clear() {
  // Emptying the incoming picture is also what makes active() false.
  for (auto* picture : {&outgoing_, &incoming_}) {
    if (*picture) addSpare(std::move(*picture));
    *picture = {};
  }
  hide();
}

// With one spare already held, clear() keeps the outgoing picture and releases the incoming one.
void SlideshowTransitionOverlay::addSpare(Cairo::RefPtr<Cairo::Surface> picture) {
  if (picture && spares_.size() < 2) spares_.push_back(std::move(picture));
}

// Hands over the newest spare without checking its size; windowPictureOf does that when given it
// for reuse.
Cairo::RefPtr<Cairo::Surface> SlideshowTransitionOverlay::takeSpare() {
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
  // The top byte is ignored, so the background is opaque whatever alpha it carries.
  cr->set_source_rgb(((background_ >> 16) & 0xFF) / 255.0, ((background_ >> 8) & 0xFF) / 255.0,
                     (background_ & 0xFF) / 255.0);
  cr->paint();
  const double t = easeInOutCubic(value_);
  const SlideshowScales scales = slideshowTransitionScales(kind_, t);
  auto paint = [&](const Cairo::RefPtr<Cairo::Surface>& picture, double scale, double alpha) {
    if (!picture || alpha <= 0) return;
    cr->save();
    // Scales about the centre: at width 1000 and scale 1.1 the left edge goes from 0 to -50 and
    // the right from 1000 to 1050.
    cr->translate(w / 2, h / 2);
    cr->scale(scale, scale);
    cr->translate(-w / 2, -h / 2);
    cr->set_source(picture, 0, 0);
    cr->paint_with_alpha(alpha);
    cr->restore();
  };
  // The incoming picture must come second, as it covers the outgoing one. For opaque pages at t =
  // 0.5 the result is half incoming, a quarter outgoing and a quarter background.
  paint(outgoing_, scales.outgoing, 1 - t);
  paint(incoming_, scales.incoming, t);
  return true;
}

}  // namespace lumarex::ui
