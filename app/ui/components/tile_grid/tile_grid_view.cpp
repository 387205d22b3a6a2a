/*
 * Draws a scrollable grid of tiles on one widget, without a child widget per tile. The setters and
 * size changes feed layout_, which holds tile rectangles in content coordinates; the scroll range
 * is then recomputed and a redraw queued. Painting, hit testing and invalidation all convert to
 * view coordinates through tileRectInView, and visibleRange keeps painting and hit testing to the
 * tiles near the viewport. When a resize changes the column count, a snapshot of the old
 * arrangement is faded out over the new one.
 */
#include "ui/components/tile_grid/tile_grid_view.hpp"

#include <gdkmm/general.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>

#include "ui/components/component_styles.hpp"
#include "ui/toolkit/animation.hpp"
#include "ui/toolkit/theme_host.hpp"

namespace lumarex::ui {
namespace {

using Clock = std::chrono::steady_clock;

// Edges that only touch do not count as meeting: a tile ending at x = 100 is skipped for a clip
// that starts at 100.
bool meets(const TileRect& rect, const Gdk::Rectangle& clip) {
  return rect.right() > clip.get_x() && rect.x < clip.get_x() + clip.get_width() && rect.bottom() > clip.get_y() &&
         rect.y < clip.get_y() + clip.get_height();
}

}  // namespace

// The type name given to ObjectBase registers a GType of its own, which gtkmm needs before the
// class can implement the properties of Gtk::Scrollable.
TileGridView::TileGridView() : Glib::ObjectBase("LumarexTileGridView"), Gtk::Scrollable(), Gtk::Widget() {
  set_has_window(true);
  // No keyboard handling of its own: a click must not take the focus (and
  // redraw the whole canvas for it).
  set_can_focus(false);
  set_name("tile-grid");
  // A scrolling parent hands over its adjustments by setting these properties, possibly more than
  // once, so each replacement is followed.
  property_vadjustment().signal_changed().connect(sigc::mem_fun(*this, &TileGridView::adjustmentsChanged));
  property_hadjustment().signal_changed().connect(sigc::mem_fun(*this, &TileGridView::adjustmentsChanged));

  tap_ = Gtk::GestureMultiPress::create(*this);
  tap_->set_button(GDK_BUTTON_PRIMARY);
  // Each new press clears the flag, so a long press swallows only the release that ends it.
  tap_->signal_pressed().connect([this](int, double, double) { longPressFired_ = false; });
  tap_->signal_released().connect(sigc::mem_fun(*this, &TileGridView::onReleased));
  longPress_ = Gtk::GestureLongPress::create(*this);
  longPress_->signal_pressed().connect(sigc::mem_fun(*this, &TileGridView::onLongPressed));
}

TileGridView::~TileGridView() {
  // The adjustment is reference counted and can outlive this widget, while the connected lambda
  // holds a bare `this`.
  vvalue_.disconnect();
  if (fadeTick_) remove_tick_callback(fadeTick_);
}

void TileGridView::setColumnsForWidth(std::function<int(double)> columns) {
  columnsFor_ = std::move(columns);
  if (columnsFor_ && layout_.setColumns(columnsFor_(get_allocated_width()))) {
    configureAdjustments();
    queue_draw();
  }
}

void TileGridView::setStyle(TileLayoutStyle style) {
  if (!layout_.setStyle(style)) return;
  configureAdjustments();
  queue_draw();
}

void TileGridView::setGridAspectRatio(double ratio) {
  if (!layout_.setGridAspectRatio(ratio)) return;
  configureAdjustments();
  queue_draw();
}

void TileGridView::setItems(std::vector<double> aspectRatios) {
  layout_.setItems(std::move(aspectRatios));
  configureAdjustments();
  queue_draw();
}

void TileGridView::setInsets(double top, double bottom) {
  if (top == insetTop_ && bottom == insetBottom_) return;
  insetTop_ = top;
  insetBottom_ = bottom;
  configureAdjustments();
  queue_draw();
}

// Drops the connection to the previous adjustment first; otherwise its movements would go on
// redrawing this view after it was replaced.
void TileGridView::adjustmentsChanged() {
  vvalue_.disconnect();
  vadjustment_ = get_vadjustment();
  hadjustment_ = get_hadjustment();
  if (vadjustment_) {
    vvalue_ = vadjustment_->signal_value_changed().connect([this] {
      queue_draw();
      scrolled_.emit();
    });
  }
  configureAdjustments();
}

// Must run after anything that changes the content height, the insets or the allocation. With a
// height of 600, content of 1000 and insets of 50 and 30, upper is 1080 and the value is held
// within 0 to 480. Shorter content gives upper equal to height, which leaves 0 as the only
// position and keeps the clamp bounds in order.
void TileGridView::configureAdjustments() {
  const double width = get_allocated_width();
  const double height = std::max(1, get_allocated_height());
  if (vadjustment_) {
    const double upper = std::max(height, layout_.contentHeight() + insetTop_ + insetBottom_);
    const double value = std::clamp(vadjustment_->get_value(), 0.0, upper - height);
    vadjustment_->configure(value, 0, upper, 48, height * 0.9, height);
  }
  // The range is exactly one page wide, so the grid cannot scroll sideways.
  if (hadjustment_) hadjustment_->configure(0, 0, std::max(1.0, width), 16, width, std::max(1.0, width));
}

double TileGridView::scrollOffset() const {
  return vadjustment_ ? vadjustment_->get_value() : 0;
}

void TileGridView::scrollTo(double offset) {
  if (vadjustment_) vadjustment_->set_value(offset);
}

Gtk::SizeRequestMode TileGridView::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void TileGridView::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = 1;
  natural = 400;
}

void TileGridView::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = 1;
  natural = 400;
}

// The column check has to come before set_allocation: beginCrossFade paints the old arrangement,
// and needs both the old allocation and the old layout to do so.
void TileGridView::on_size_allocate(Gtk::Allocation& allocation) {
  // A resize that changes the column count re-flows every tile: the old
  // arrangement, still allocated at its old size, fades out over the new.
  if (columnsFor_ && allocation.get_width() != get_allocated_width() &&
      columnsFor_(allocation.get_width()) != layout_.columns())
    beginCrossFade();
  set_allocation(allocation);
  if (window_)
    window_->move_resize(allocation.get_x(), allocation.get_y(), allocation.get_width(), allocation.get_height());
  // Width and columns go in before the adjustments are configured, because the scroll range is
  // derived from the resulting content height.
  layout_.setWidth(allocation.get_width());
  if (columnsFor_) layout_.setColumns(columnsFor_(allocation.get_width()));
  configureAdjustments();
}

// A widget that has its own window must create it here instead of calling the base on_realize. The
// button and touch masks let the two gestures receive their events.
void TileGridView::on_realize() {
  set_realized();
  const Gtk::Allocation allocation = get_allocation();
  GdkWindowAttr attributes{};
  attributes.x = allocation.get_x();
  attributes.y = allocation.get_y();
  attributes.width = allocation.get_width();
  attributes.height = allocation.get_height();
  attributes.event_mask = get_events() | Gdk::EXPOSURE_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK |
                          Gdk::TOUCH_MASK | Gdk::BUTTON1_MOTION_MASK;
  attributes.window_type = GDK_WINDOW_CHILD;
  attributes.wclass = GDK_INPUT_OUTPUT;
  // The flags tell GDK that the x and y attributes are filled in; without them the position would
  // be ignored.
  window_ = Gdk::Window::create(get_parent_window(), &attributes, GDK_WA_X | GDK_WA_Y);
  set_window(window_);
  // Registration routes the events of the window to this widget.
  register_window(window_);
}

void TileGridView::on_unrealize() {
  // The widget's own unrealize unregisters and destroys the window.
  window_.reset();
  Gtk::Widget::on_unrealize();
}

// Turns content coordinates into view coordinates: a tile at y = 500 with a top inset of 50 and a
// scroll offset of 200 lands at 350. An index past the end gives an empty rectangle.
TileRect TileGridView::tileRectInView(std::size_t index) const {
  if (index >= layout_.count()) return {};
  TileRect rect = layout_.tile(index);
  rect.y += insetTop_ - scrollOffset();
  return rect;
}

// Gives an empty rectangle when the tile has no area, the widget is not laid out yet, or its
// origin cannot be translated to the toplevel. The casts are there because translate_coordinates
// is not const in gtkmm.
TileRect TileGridView::tileRectInWindow(std::size_t index) const {
  if (index >= layout_.count() || get_allocated_width() <= 1) return {};
  const TileRect rect = tileRectInView(index);
  if (rect.width <= 0 || rect.height <= 0) return {};
  const Gtk::Widget* top = get_toplevel();
  int wx = 0;
  int wy = 0;
  if (!top || !const_cast<TileGridView*>(this)->translate_coordinates(*const_cast<Gtk::Widget*>(top), 0, 0, wx, wy))
    return {};
  return {wx + rect.x, wy + rect.y, rect.width, rect.height};
}

IndexRange TileGridView::visibleRange() const {
  if (layout_.count() == 0 || get_allocated_width() <= 1) return {};
  // The layout knows nothing of the insets, so the top one is taken off the offset: 200 with an
  // inset of 50 asks for content from 150. At the very top the start is negative, -50 here.
  return layout_.visibleRange(scrollOffset() - insetTop_, get_allocated_height());
}

// Right and bottom edges are exclusive, so a point on the border shared by two tiles belongs to
// the later one. A point in a gap gives no index.
std::optional<std::size_t> TileGridView::tileAt(double x, double y) const {
  const IndexRange range = visibleRange();
  for (std::size_t i = range.first; i < range.end; ++i) {
    const TileRect rect = tileRectInView(i);
    if (x >= rect.x && x < rect.right() && y >= rect.y && y < rect.bottom()) return i;
  }
  return std::nullopt;
}

void TileGridView::invalidateTile(std::size_t index) {
  if (index >= layout_.count()) return;
  const TileRect rect = tileRectInView(index);
  if (rect.bottom() < 0 || rect.y > get_allocated_height()) return;
  // Rounds outwards so that partly covered pixels are repainted too: a tile from 10.4 to 110.2
  // becomes x = 10 with a width of 101.
  const int x = static_cast<int>(std::floor(rect.x));
  const int y = static_cast<int>(std::floor(rect.y));
  queue_draw_area(x, y, static_cast<int>(std::ceil(rect.right())) - x, static_cast<int>(std::ceil(rect.bottom())) - y);
}

// The tile is looked up where the press ended. Further clicks of a multiple click arrive with a
// higher count and are ignored, so a double click reports one tap.
void TileGridView::onReleased(int presses, double x, double y) {
  if (longPressFired_ || presses != 1) return;
  const auto index = tileAt(x, y);
  if (index && tapped_) tapped_(*index, tileRectInWindow(*index));
}

void TileGridView::onLongPressed(double x, double y) {
  // Set before the lookup, so that a long press in a gap also suppresses the tap of its release.
  longPressFired_ = true;
  const auto index = tileAt(x, y);
  if (!index) return;
  ++probe_.longPresses;
  if (longPressed_) longPressed_(*index);
}

void TileGridView::beginCrossFade() {
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  if (!get_realized() || width <= 1 || height <= 1 || layout_.count() == 0) return;
  // The old arrangement as it stands, painted once into a surface.
  const int scale = get_scale_factor();
  // The surface is sized in device pixels, 800 across for a width of 400 at scale 2, and the
  // device scale lets the painting below keep using logical coordinates.
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width * scale, height * scale);
  cairo_surface_set_device_scale(surface->cobj(), scale, scale);
  auto cr = Cairo::Context::create(surface);
  setSourceColor(cr, themeColor(*this, "lumarex_background"));
  cr->paint();
  // Probe is off, so this off-screen pass does not count as a drawn frame.
  paintTiles(cr, Gdk::Rectangle(0, 0, width, height), false);
  fadeFrom_ = surface;
  fadeStart_ = Clock::now();
  // A column change during a running fade replaces the snapshot and the start time but keeps the
  // tick callback already installed.
  if (!fadeTick_) {
    fadeTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) { return onFadeTick(); });
  }
  queue_draw();
}

double TileGridView::crossFadeProgress() const {
  if (!fadeFrom_) return 0;
  return std::clamp(std::chrono::duration<double>(Clock::now() - fadeStart_) / fadeDuration_, 0.0, 1.0);
}

// The redraw is queued before the end is tested, so one last frame is painted without the
// snapshot. Returning false removes the callback, and the id is zeroed so that neither the
// destructor nor the next fade takes it for a live one.
bool TileGridView::onFadeTick() {
  queue_draw();
  if (Clock::now() - fadeStart_ < fadeDuration_) return true;
  fadeFrom_.clear();
  fadeTick_ = 0;
  return false;
}

// Paints each tile with the origin at its own top left corner and clipped to its size, so paint_
// needs no knowledge of the scroll position.
void TileGridView::paintTiles(const Cairo::RefPtr<Cairo::Context>& cr, const Gdk::Rectangle& clip, bool probe) {
  const IndexRange range = visibleRange();
  std::size_t drawn = 0;
  for (std::size_t i = range.first; i < range.end; ++i) {
    const TileRect rect = tileRectInView(i);
    if (!meets(rect, clip) || rect.bottom() <= 0 || rect.y >= get_allocated_height()) continue;
    // Counted before the transform is known, so a fully transparent tile is included in the probe
    // figures.
    ++drawn;
    const std::optional<FanoutTransform> transform = transform_ ? transform_(i) : std::nullopt;
    cr->save();
    cr->translate(rect.x, rect.y);
    if (transform) {
      if (transform->opacity <= 0) {
        cr->restore();
        continue;
      }
      // Scales about the centre of the tile: at 0.5 a tile 100 wide covers 25 to 75 of its place,
      // before dx is added.
      cr->translate(transform->dx + rect.width / 2, transform->dy + rect.height / 2);
      cr->scale(transform->scale, transform->scale);
      cr->translate(-rect.width / 2, -rect.height / 2);
      // Grouping applies the opacity to the finished tile as a whole; otherwise overlapping parts
      // of its picture would show through one another.
      cr->push_group();
    }
    cr->rectangle(0, 0, rect.width, rect.height);
    cr->clip();
    if (paint_) paint_(cr, i, rect.width, rect.height);
    if (transform) {
      cr->pop_group_to_source();
      cr->paint_with_alpha(transform->opacity);
    }
    cr->restore();
  }
  if (!probe) return;
  ++probe_.frames;
  probe_.tilesDrawn = drawn;
  probe_.maxTilesDrawn = std::max(probe_.maxTilesDrawn, drawn);
  probe_.clip = clip;
}

bool TileGridView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  cr->get_clip_extents(x1, y1, x2, y2);
  const Gdk::Rectangle clip(static_cast<int>(std::floor(x1)), static_cast<int>(std::floor(y1)),
                            static_cast<int>(std::ceil(x2 - x1)), static_cast<int>(std::ceil(y2 - y1)));
  setSourceColor(cr, themeColor(*this, "lumarex_background"));
  cr->paint();
  if (fadeFrom_) {
    const double t = crossFadeProgress();
    // The new tiles are blended as one layer, with the snapshot of the old ones painted above it.
    // Both opacities come from the same progress value, one rising while the other falls.
    cr->push_group();
    paintTiles(cr, clip, true);
    cr->pop_group_to_source();
    cr->paint_with_alpha(curves::easeOutCubic.transform(t));
    cr->set_source(fadeFrom_, 0, 0);
    cr->paint_with_alpha(1 - curves::easeInOut.transform(t));
  } else {
    paintTiles(cr, clip, true);
  }
  // Reports the range for the whole viewport, even when the clip covered only a part of it.
  painted_.emit(visibleRange());
  return true;
}

}  // namespace lumarex::ui
