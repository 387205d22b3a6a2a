/*
 * Paints media tiles from layout_ into a kept frame, store_, and copies that frame to the screen.
 * New items, styles or insets make the kept frame invalid, a changed tile adds its area to dirty_,
 * and scrolling shifts the frame and paints the strip it uncovers. on_draw brings the frame up to
 * date through updateStore, blends the old arrangement over it during a cross fade, then reports
 * what was drawn. The layout works in content coordinates; the view adds the top inset and takes
 * off the snapped scroll offset.
 */
#include "ui/features/tile_grid/tile_grid_view.hpp"

#include <gdkmm/general.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>

#include "ui/toolkit/animation.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {
namespace {

using Clock = std::chrono::steady_clock;
// A frame whose damage spans at least this share of the view may be painted
// in client memory.
constexpr double kInMemoryShare = 0.4;

// Touching edges do not meet: a tile that ends at y 100 is left out of an area that starts at 100.
bool meets(const TileRect& rect, const Gdk::Rectangle& clip) {
  return rect.right() > clip.get_x() && rect.x < clip.get_x() + clip.get_width() && rect.bottom() > clip.get_y() &&
         rect.y < clip.get_y() + clip.get_height();
}

}  // namespace

TileGridView::TileGridView()
    : Glib::ObjectBase("LumarexTileGridView"), Gtk::Scrollable(), Gtk::Widget(), dirty_(Cairo::Region::create()) {
  set_has_window(true);
  // No keyboard handling of its own: a click must not take the focus (and
  // redraw the whole canvas for it).
  set_can_focus(false);
  set_name("tile-grid");
  // A scrolled window hands its adjustments over through these properties, so their change signals
  // are where scrolling gets hooked up.
  property_vadjustment().signal_changed().connect(sigc::mem_fun(*this, &TileGridView::adjustmentsChanged));
  property_hadjustment().signal_changed().connect(sigc::mem_fun(*this, &TileGridView::adjustmentsChanged));

  tap_ = Gtk::GestureMultiPress::create(*this);
  tap_->set_button(GDK_BUTTON_PRIMARY);
  // Each press clears the mark of an earlier long press, so that onReleased judges the current
  // press alone.
  tap_->signal_pressed().connect([this](int, double, double) { longPressFired_ = false; });
  tap_->signal_released().connect(sigc::mem_fun(*this, &TileGridView::onReleased));
  longPress_ = Gtk::GestureLongPress::create(*this);
  longPress_->signal_pressed().connect(sigc::mem_fun(*this, &TileGridView::onLongPressed));
}

TileGridView::~TileGridView() {
  // The adjustment is shared and may outlive the view, while its handler holds a bare pointer to
  // it.
  vvalue_.disconnect();
  if (fadeTick_) remove_tick_callback(fadeTick_);
}

void TileGridView::setColumnsForWidth(std::function<int(double)> columns) {
  columnsFor_ = std::move(columns);
  if (columnsFor_ && layout_.setColumns(columnsFor_(get_allocated_width()))) {
    configureAdjustments();
    redrawAll();
  }
}

void TileGridView::setStyle(TileLayoutStyle style) {
  // An answer of false leaves the scroll range and the kept frame as they are, so setting the same
  // style again costs no redraw.
  if (!layout_.setStyle(style)) return;
  configureAdjustments();
  redrawAll();
}

void TileGridView::setGridAspectRatio(double ratio) {
  if (!layout_.setGridAspectRatio(ratio)) return;
  configureAdjustments();
  redrawAll();
}

void TileGridView::setItems(std::vector<double> aspectRatios) {
  layout_.setItems(std::move(aspectRatios));
  configureAdjustments();
  redrawAll();
}

void TileGridView::setInsets(double top, double bottom) {
  if (top == insetTop_ && bottom == insetBottom_) return;
  insetTop_ = top;
  insetBottom_ = bottom;
  configureAdjustments();
  redrawAll();
}

void TileGridView::adjustmentsChanged() {
  // Cut off first, so that a replaced adjustment no longer redraws or scrolls this view.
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

void TileGridView::configureAdjustments() {
  const double width = get_allocated_width();
  const double height = std::max(1, get_allocated_height());
  if (vadjustment_) {
    // Not below the view's height, which keeps the clamp's upper end at 0 or more. Content of 2000
    // with insets of 50 in a view of 600 gives 2050 and a largest value of 1450; once the list
    // shrinks to 300 the value falls back to 0.
    const double upper = std::max(height, layout_.contentHeight() + insetTop_ + insetBottom_);
    const double value = std::clamp(vadjustment_->get_value(), 0.0, upper - height);
    // A page step of nine tenths leaves a tenth of the old screenful in sight.
    vadjustment_->configure(value, 0, upper, 48, height * 0.9, height);
  }
  // The page is as wide as the range, so there is nothing to scroll sideways.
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
  // The content's size reaches the parent through the adjustments, not through the size request,
  // so a long listing does not ask for more room.
  minimum = 1;
  natural = 400;
}

void TileGridView::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = 1;
  natural = 400;
}

void TileGridView::on_size_allocate(Gtk::Allocation& allocation) {
  // A resize that changes the column count re-flows every tile: the old
  // arrangement, still allocated at its old size, fades out over the new.
  if (columnsFor_ && allocation.get_width() != get_allocated_width() &&
      columnsFor_(allocation.get_width()) != layout_.columns())
    beginCrossFade();
  // The cross fade paints the old arrangement, so the allocation and the layout may change only
  // after it has begun.
  set_allocation(allocation);
  if (window_)
    window_->move_resize(allocation.get_x(), allocation.get_y(), allocation.get_width(), allocation.get_height());
  // Width and columns come before the adjustments, whose range is taken from the height the layout
  // then has.
  layout_.setWidth(allocation.get_width());
  if (columnsFor_) layout_.setColumns(columnsFor_(allocation.get_width()));
  configureAdjustments();
}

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
  // A window of its own, so that surfaces like it can be made for the kept frame and events arrive
  // in the view's own coordinates.
  window_ = Gdk::Window::create(get_parent_window(), &attributes, GDK_WA_X | GDK_WA_Y);
  set_window(window_);
  // Registering ties the window to this widget, which is how GTK knows where to send its events.
  register_window(window_);
}

void TileGridView::on_unrealize() {
  // The widget's own unrealize unregisters and destroys the window.
  window_.reset();
  // These surfaces were made to match the window that goes away; the next realize builds the frame
  // anew.
  store_.clear();
  spare_.clear();
  storeValid_ = false;
  Gtk::Widget::on_unrealize();
}

double TileGridView::drawnOffset() const {
  const int scale = std::max(1, get_scale_factor());
  // Snapped to whole device pixels, so that shifting the kept frame copies pixels without blurring
  // them: at scale 2 an offset of 10.3 becomes 10.5.
  return std::round(scrollOffset() * scale) / scale;
}

TileRect TileGridView::tileRectInView(std::size_t index) const {
  if (index >= layout_.count()) return {};
  TileRect rect = layout_.tile(index);
  // A tile at 500 under an inset of 60, scrolled by 200, stands at 360 in the view.
  rect.y += insetTop_ - drawnOffset();
  return rect;
}

TileRect TileGridView::tileRectInWindow(std::size_t index) const {
  if (index >= layout_.count() || get_allocated_width() <= 1) return {};
  const TileRect rect = tileRectInView(index);
  if (rect.width <= 0 || rect.height <= 0) return {};
  const Gtk::Widget* top = get_toplevel();
  int wx = 0;
  int wy = 0;
  // Without a common toplevel there are no window coordinates, and the zero rectangle says so to
  // the caller.
  if (!top || !const_cast<TileGridView*>(this)->translate_coordinates(*const_cast<Gtk::Widget*>(top), 0, 0, wx, wy))
    return {};
  return {wx + rect.x, wy + rect.y, rect.width, rect.height};
}

IndexRange TileGridView::visibleRange() const {
  if (layout_.count() == 0 || get_allocated_width() <= 1) return {};
  // The layout knows nothing of the insets: scrolled by 200 under an inset of 60, the view starts
  // at content position 140. At the very top this is negative.
  return layout_.visibleRange(drawnOffset() - insetTop_, get_allocated_height());
}

std::optional<std::size_t> TileGridView::tileAt(double x, double y) const {
  const IndexRange range = visibleRange();
  for (std::size_t i = range.first; i < range.end; ++i) {
    const TileRect rect = tileRectInView(i);
    // The right and bottom edges are left out, so a point on a shared border belongs to one tile
    // and a point in a gap to none.
    if (x >= rect.x && x < rect.right() && y >= rect.y && y < rect.bottom()) return i;
  }
  return std::nullopt;
}

void TileGridView::invalidateTile(std::size_t index) {
  if (index >= layout_.count()) return;
  const TileRect rect = tileRectInView(index);
  if (rect.bottom() < 0 || rect.y > get_allocated_height()) return;
  // Rounded outwards to cover every pixel touched: a tile from 10.4 to 109.6 marks 10 to 110.
  const int x = static_cast<int>(std::floor(rect.x));
  const int y = static_cast<int>(std::floor(rect.y));
  const Gdk::Rectangle area(x, y, static_cast<int>(std::ceil(rect.right())) - x,
                            static_cast<int>(std::ceil(rect.bottom())) - y);
  // Both calls are needed: the first has the tile painted again in the kept frame, the second has
  // GTK draw that area. Without the first, on_draw would copy the old pixels.
  markDirty(area);
  queue_draw_area(area.get_x(), area.get_y(), area.get_width(), area.get_height());
}

void TileGridView::redrawAll() {
  storeValid_ = false;
  queue_draw();
}

void TileGridView::markDirty(const Gdk::Rectangle& viewRect) {
  // An invalid frame is painted whole, so single areas need no record.
  if (!storeValid_) return;
  // Kept in scrolled coordinates, so a scroll before the next frame does not misplace the area:
  // marked at 100 with offset 250 it is stored at 350, and at offset 300 it is painted at 50.
  const int top = static_cast<int>(std::floor(viewRect.get_y() + drawnOffset()));
  dirty_->do_union(Cairo::RectangleInt{viewRect.get_x(), top, viewRect.get_width(), viewRect.get_height()});
}

void TileGridView::on_style_updated() {
  Gtk::Widget::on_style_updated();
  redrawAll();
}

void TileGridView::onReleased(int presses, double x, double y) {
  // A release after a long press is no tap, and the second click of a double click does not count
  // as another one.
  if (longPressFired_ || presses != 1) return;
  const auto index = tileAt(x, y);
  if (index && tapped_) tapped_(*index, tileRectInWindow(*index));
}

void TileGridView::onLongPressed(double x, double y) {
  // Set before the tile is looked up, so a long press that starts in a gap also keeps its release
  // from acting as a tap.
  longPressFired_ = true;
  const auto index = tileAt(x, y);
  if (!index) return;
  ++probe_.longPresses;
  if (longPressed_) longPressed_(*index);
}

void TileGridView::beginCrossFade() {
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  // Without a window there is no frame to fade from, and without tiles nothing worth fading.
  if (!get_realized() || !window_ || width <= 1 || height <= 1 || layout_.count() == 0) return;
  // The old arrangement as it stands is what the kept frame shows once it
  // is brought up to date: it becomes the fading picture, and the new
  // arrangement gets a frame of its own.
  updateStore(width, height);
  fadeFrom_ = store_;
  // Of the kept frame's size: the new frame takes it when its size is the
  // same (a change of style rather than of width).
  store_ = spare_;
  spare_.clear();
  // The surface taken over holds an older frame or is null, so nothing on it may be reused.
  storeValid_ = false;
  fadeStart_ = Clock::now();
  // A second change during a fade restarts the clock above but keeps the one callback already
  // running.
  if (!fadeTick_) {
    fadeTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) { return onFadeTick(); });
  }
  queue_draw();
}

double TileGridView::crossFadeProgress() const {
  if (!fadeFrom_) return 0;
  return std::clamp(std::chrono::duration<double>(Clock::now() - fadeStart_) / fadeDuration_, 0.0, 1.0);
}

bool TileGridView::onFadeTick() {
  // Queued before the time is checked, so that one more frame is drawn after the old picture is
  // dropped.
  queue_draw();
  if (Clock::now() - fadeStart_ < fadeDuration_) return true;
  fadeFrom_.clear();
  // Returning false removes the callback, and the cleared id keeps the destructor from removing it
  // a second time.
  fadeTick_ = 0;
  return false;
}

TileGridView::Painted TileGridView::paintTiles(const Cairo::RefPtr<Cairo::Context>& cr,
                                               const std::vector<Gdk::Rectangle>& areas) {
  const IndexRange range = visibleRange();
  Painted painted;
  for (std::size_t i = range.first; i < range.end; ++i) {
    const TileRect rect = tileRectInView(i);
    if (rect.bottom() <= 0 || rect.y >= get_allocated_height()) continue;
    // A tile is painted once however many areas it meets; the caller's clip confines it to them.
    if (std::none_of(areas.begin(), areas.end(), [&](const Gdk::Rectangle& area) { return meets(rect, area); }))
      continue;
    ++painted.tiles;
    const std::optional<FanoutTransform> transform = transform_ ? transform_(i) : std::nullopt;
    cr->save();
    cr->translate(rect.x, rect.y);
    if (transform) {
      painted.transformed = true;
      if (transform->opacity <= 0) {
        cr->restore();
        continue;
      }
      // Moves the origin to the tile's centre, scales and moves back, so the tile grows about its
      // middle: 100 wide at scale 0.5 it covers 25 to 75.
      cr->translate(transform->dx + rect.width / 2, transform->dy + rect.height / 2);
      cr->scale(transform->scale, transform->scale);
      cr->translate(-rect.width / 2, -rect.height / 2);
    }
    // Clipped first, so a flying tile's group is the tile's size, not the
    // whole damaged area's.
    if (tilesClipThemselves_ && !transform) {
      // Rounded outwards to whole units on the target, as edges between pixels would need a
      // softened clip. With tilesClipThemselves_ set, paint_ has to keep to the tile's exact
      // bounds itself.
      double x0 = 0;
      double y0 = 0;
      double x1 = rect.width;
      double y1 = rect.height;
      cr->user_to_device(x0, y0);
      cr->user_to_device(x1, y1);
      x0 = std::floor(x0);
      y0 = std::floor(y0);
      x1 = std::ceil(x1);
      y1 = std::ceil(y1);
      cr->device_to_user(x0, y0);
      cr->device_to_user(x1, y1);
      cr->rectangle(x0, y0, x1 - x0, y1 - y0);
    } else {
      cr->rectangle(0, 0, rect.width, rect.height);
    }
    cr->clip();
    // The tile is put together off screen and faded as one; fading each layer by itself would let
    // the lower ones show through.
    if (transform) cr->push_group();
    if (paint_) paint_(cr, i, rect.width, rect.height);
    if (transform) {
      cr->pop_group_to_source();
      cr->paint_with_alpha(transform->opacity);
    }
    cr->restore();
  }
  return painted;
}

TileGridView::Painted TileGridView::updateStore(int width, int height) {
  const int scale = std::max(1, get_scale_factor());
  // A new size or device scale makes the kept pixels useless, and the spare surface has to match,
  // so both are given up.
  if (!store_ || storeWidth_ != width || storeHeight_ != height || storeScale_ != scale) {
    store_ = window_->create_similar_surface(Cairo::CONTENT_COLOR, width, height);
    spare_.clear();
    storeWidth_ = width;
    storeHeight_ = height;
    storeScale_ = scale;
    storeValid_ = false;
  }
  const double offset = drawnOffset();
  const Gdk::Rectangle all(0, 0, width, height);
  std::vector<Gdk::Rectangle> damage;
  // After a jump of a full view height or more no row of the old frame is still in sight.
  if (!storeValid_ || std::abs(offset - storeOffset_) >= height) {
    damage.push_back(all);
  } else {
    const double delta = offset - storeOffset_;
    if (delta != 0) {
      // What stays in view moves by the step; only the strip it uncovers is
      // painted.
      if (!spare_) spare_ = window_->create_similar_surface(Cairo::CONTENT_COLOR, width, height);
      // Shifted into a second surface because source and target overlap; the two then change
      // places and the old one serves the next step.
      auto move = Cairo::Context::create(spare_);
      move->set_operator(Cairo::OPERATOR_SOURCE);
      move->set_source(store_, 0, -delta);
      move->paint();
      std::swap(store_, spare_);
      const int strip = static_cast<int>(std::ceil(std::abs(delta)));
      // Scrolling down uncovers the bottom, scrolling up the top. In a view of 600, a step from
      // 100 to 130.5 gives a strip of 31 rows that starts at 569.
      damage.emplace_back(0, delta > 0 ? height - strip : 0, width, strip);
    }
    // Back from scrolled to view coordinates at the new offset; what has left the view is cut off.
    dirty_->translate(0, -static_cast<int>(std::floor(offset)));
    dirty_->intersect(Cairo::RectangleInt{0, 0, width, height});
    for (int i = 0; i < dirty_->get_num_rectangles(); ++i) {
      const Cairo::RectangleInt r = dirty_->get_rectangle(i);
      damage.emplace_back(r.x, r.y, r.width, r.height);
    }
  }
  // Settled before any tile is painted: an area marked dirty while painting then lands in the
  // fresh region and is kept for the next frame.
  dirty_ = Cairo::Region::create();
  storeOffset_ = offset;
  storeValid_ = true;

  // Nothing moved or changed, so the caller copies the frame as it stands.
  if (damage.empty()) return {};
  if (inMemory_ && cairo_surface_get_type(store_->cobj()) != CAIRO_SURFACE_TYPE_IMAGE) {
    auto region = Cairo::Region::create();
    for (const Gdk::Rectangle& area : damage)
      region->do_union(Cairo::RectangleInt{area.get_x(), area.get_y(), area.get_width(), area.get_height()});
    const Cairo::RectangleInt bounds = region->get_extents();
    // Measured on the box around all damage, so two small tiles far apart can qualify. In a view
    // of 800 by 600 the bound is 192000, a box of 800 by 240. The hook has the last word.
    if (double(bounds.width) * bounds.height >= kInMemoryShare * width * height && inMemory_()) {
      const Painted painted = paintInMemory(damage, bounds, scale);
      if (painted.transformed) storeValid_ = false;
      return painted;
    }
  }
  // Every tile meeting the damage painted once, clipped to it.
  auto cr = Cairo::Context::create(store_);
  for (const Gdk::Rectangle& area : damage)
    cr->rectangle(area.get_x(), area.get_y(), area.get_width(), area.get_height());
  cr->clip();
  setSourceColor(cr, themeColor(*this, "lumarex_background"));
  cr->paint();
  const Painted painted = paintTiles(cr, damage);
  // A tile flying in changes on every frame: the next one starts afresh.
  if (painted.transformed) storeValid_ = false;
  return painted;
}

TileGridView::Painted TileGridView::paintInMemory(const std::vector<Gdk::Rectangle>& damage,
                                                  const Cairo::RectangleInt& bounds, int scale) {
  // Sized in device pixels with the scale set on the image: bounds of 300 by 200 at scale 2 take
  // 600 by 400.
  auto image =
      window_->create_similar_image_surface(Cairo::FORMAT_RGB24, bounds.width * scale, bounds.height * scale, scale);
  auto cr = Cairo::Context::create(image);
  // Puts the corner of the bounds at the image's origin, so paintTiles can go on working in view
  // coordinates.
  cr->translate(-bounds.x, -bounds.y);
  for (const Gdk::Rectangle& area : damage)
    cr->rectangle(area.get_x(), area.get_y(), area.get_width(), area.get_height());
  cr->clip();
  setSourceColor(cr, themeColor(*this, "lumarex_background"));
  cr->paint();
  const Painted painted = paintTiles(cr, damage);
  image->flush();
  auto copy = Cairo::Context::create(store_);
  for (const Gdk::Rectangle& area : damage)
    copy->rectangle(area.get_x(), area.get_y(), area.get_width(), area.get_height());
  // The image spans the whole bounding box but is painted in the damaged areas alone; without this
  // clip the empty parts between them would overwrite good tiles.
  copy->clip();
  copy->set_operator(Cairo::OPERATOR_SOURCE);
  copy->set_source(image, bounds.x, bounds.y);
  copy->paint();
  ++probe_.framesInMemory;
  return painted;
}

void TileGridView::recordFrame(const Gdk::Rectangle& clip, std::size_t drawn) {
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
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  // Without a window or a real size there is no kept frame to use, so the tiles go straight to the
  // given context.
  if (!window_ || width <= 1 || height <= 1) {
    storeValid_ = false;
    setSourceColor(cr, themeColor(*this, "lumarex_background"));
    cr->paint();
    recordFrame(clip, paintTiles(cr, {clip}).tiles);
    painted_.emit(visibleRange());
    return true;
  }
  const Painted painted = updateStore(width, height);
  if (fadeFrom_) {
    // Both frames are opaque: over the background, the new one at its
    // alpha shows its tiles as if they were painted there at that alpha.
    const double t = crossFadeProgress();
    setSourceColor(cr, themeColor(*this, "lumarex_background"));
    cr->paint();
    cr->set_source(store_, 0, 0);
    cr->paint_with_alpha(curves::easeOutCubic.transform(t));
    cr->set_source(fadeFrom_, 0, 0);
    cr->paint_with_alpha(1 - curves::easeInOut.transform(t));
  } else {
    // The kept frame is opaque and replaces what lies beneath, with no blending to pay for.
    cr->set_operator(Cairo::OPERATOR_SOURCE);
    cr->set_source(store_, 0, 0);
    cr->paint();
  }
  recordFrame(clip, painted.tiles);
  // Sent after the frame is drawn and recorded, so listeners hear of the range that was just
  // painted.
  painted_.emit(visibleRange());
  return true;
}

}  // namespace lumarex::ui
