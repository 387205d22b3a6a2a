#include "ui/features/viewer/media_viewer_caption.hpp"

#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>

#include <algorithm>
#include <cmath>

namespace lumarex::ui {

namespace {

int rounded(double value) {
  return static_cast<int>(std::lround(value));
}

}  // namespace

MediaViewerCaption::MediaViewerCaption(std::unique_ptr<Gtk::Widget> view, MediaViewerCaptionPlacement placement,
                                       bool shown)
    : view_(std::move(view)), placement_(placement), shown_(shown), fade_(shown ? 1 : 0) {
  set_name("media-viewer-caption");
  // A window of its own, so that an empty input shape covers the host's
  // view whatever it holds.
  set_visible_window(true);
  set_above_child(false);
  set_app_paintable(true);
  set_valign(Gtk::ALIGN_END);
  set_halign(Gtk::ALIGN_FILL);
  // White text unless the host's view colours its own.
  auto css = Gtk::CssProvider::create();
  css->load_from_data("#media-viewer-caption { color: #ffffff; }");
  get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  add(*view_);
  // Shown whole, as the first page's caption is with its page: a caption
  // set on a page later (the next slide's) would otherwise show its box
  // without the texts in it.
  view_->show_all();
  animation_ = std::make_unique<AnimationController>(*this, kFadeDuration, curves::easeOutCubic);
  animation_->setValue(fade_);
  animation_->signal_value().connect([this](double value) {
    fade_ = value;
    applyOpacity();
  });
  applyOpacity();
}

MediaViewerCaption::~MediaViewerCaption() {
  animation_.reset();
  remove();
}

MediaViewerCaption::Padding MediaViewerCaption::paddingFor(const MediaViewerCaptionPlacement& placement) {
  const double side = placement.horizontalPagePadding + kSidePaddingExtra;
  const bool corner = placement.chromeLayout == MediaViewerChromeLayout::cornerMenu;
  return {.start = side,
          .top = kTopPadding,
          .end = side + (corner ? kCornerMenuEndExtra : 0),
          .bottom = placement.bottomOffset + (corner ? kCornerMenuBottomExtra : kBarBottomExtra)};
}

void MediaViewerCaption::setPlacement(MediaViewerCaptionPlacement placement) {
  if (placement == placement_) return;
  placement_ = placement;
  queue_resize();
}

void MediaViewerCaption::setShown(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  animation_->animateTo(shown ? 1.0 : 0.0);
}

void MediaViewerCaption::setDismissProgress(double progress) {
  progress = std::clamp(progress, 0.0, 1.0);
  if (progress == dismissProgress_) return;
  dismissProgress_ = progress;
  applyOpacity();
}

void MediaViewerCaption::applyOpacity() {
  set_opacity(drawnOpacity());
}

Gtk::SizeRequestMode MediaViewerCaption::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

void MediaViewerCaption::get_preferred_width_vfunc(int& minimum, int& natural) const {
  const Padding padding = paddingFor(placement_);
  const int sides = rounded(padding.start + padding.end);
  int viewMinimum = 0;
  int viewNatural = 0;
  view_->get_preferred_width(viewMinimum, viewNatural);
  minimum = sides + viewMinimum;
  natural = sides + viewNatural;
}

void MediaViewerCaption::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int width = 0;
  int ignored = 0;
  get_preferred_width_vfunc(ignored, width);
  get_preferred_height_for_width_vfunc(width, minimum, natural);
}

void MediaViewerCaption::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  const Padding padding = paddingFor(placement_);
  const int available = std::max(1, width - rounded(padding.start + padding.end));
  int viewMinimum = 0;
  int viewNatural = 0;
  view_->get_preferred_height_for_width(available, viewMinimum, viewNatural);
  minimum = rounded(padding.top) + viewMinimum + bottomGap(viewMinimum);
  natural = rounded(padding.top) + viewNatural + bottomGap(viewNatural);
}

// Below the view: the bottom padding, in the corner-menu layout less half
// the view's height (level with the pill), but never below the page's edge.
int MediaViewerCaption::bottomGap(int viewHeight) const {
  const int bottom = rounded(paddingFor(placement_).bottom);
  if (placement_.chromeLayout != MediaViewerChromeLayout::cornerMenu) return bottom;
  return std::max(0, bottom - viewHeight / 2);
}

void MediaViewerCaption::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  if (get_realized())
    get_window()->move_resize(allocation.get_x(), allocation.get_y(), allocation.get_width(), allocation.get_height());
  const Padding padding = paddingFor(placement_);
  const int width = allocation.get_width();
  const int height = allocation.get_height();
  const int start = rounded(padding.start);
  const int end = rounded(padding.end);
  const int available = std::max(1, width - start - end);
  int minimumWidth = 0;
  int naturalWidth = 0;
  view_->get_preferred_width(minimumWidth, naturalWidth);
  const int viewWidth = std::max(1, std::min(naturalWidth, available));
  int minimumHeight = 0;
  int naturalHeight = 0;
  view_->get_preferred_height_for_width(viewWidth, minimumHeight, naturalHeight);
  const int viewHeight = std::max(1, naturalHeight);
  const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
  const int x = rtl ? width - start - viewWidth : start;
  const int y = height - bottomGap(viewHeight) - viewHeight;
  // Our own window: the view is placed relative to it.
  Gtk::Allocation inner(x, y, viewWidth, viewHeight);
  view_->size_allocate(inner);
}

void MediaViewerCaption::on_map() {
  Gtk::EventBox::on_map();
  blockPointer();
}

// An empty input shape on our window leaves the whole subtree out of the
// pointer's reach: presses and drags go to the page below. Set on the
// window once it is realized and mapped (realizing sets its shape anew).
void MediaViewerCaption::blockPointer() {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(gobj()));
  if (window == nullptr) return;
  cairo_region_t* empty = cairo_region_create();
  gdk_window_input_shape_combine_region(window, empty, 0, 0);
  cairo_region_destroy(empty);
}

bool MediaViewerCaption::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double height = get_allocated_height();
  auto gradient = Cairo::LinearGradient::create(0, 0, 0, height);
  gradient->add_color_stop_rgba(0, 0, 0, 0, 0);
  gradient->add_color_stop_rgba(1, 0, 0, 0, kGradientAlpha);
  cr->set_source(gradient);
  cr->paint();
  return Gtk::EventBox::on_draw(cr);
}

}  // namespace lumarex::ui
