/*
 * Moves a strip of pages by a single number, the position in pages, which drags, jumps and the
 * animation change through setPosition. That call lays out the pages and then reports the nearest
 * one if it is new. A drag is armed at the press, begins to move the strip past the slop, and on
 * release picks a target page and animates to it. The map of pages holds plain pointers, which
 * place and take keep in step with the widgets' parent.
 */
#include "ui/features/viewer/media_viewer_pager.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumarex::ui {

MediaViewerPager::MediaViewerPager() : animation_(*this, std::chrono::milliseconds(300)) {
  set_name("media-viewer-pager");
  set_has_window(true);
  // A new allocation causes no redraw by itself; layoutPages invalidates the window when the strip
  // has moved.
  set_redraw_on_allocate(false);
  animation_.signal_value().connect([this](double t) { setPosition(from_ + (to_ - from_) * t); });
  animation_.signal_completed().connect([this] {
    setPosition(to_);
    settled_.emit();
  });
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
  drag_ = Gtk::GestureDrag::create(*this);
  drag_->set_button(GDK_BUTTON_PRIMARY);
  drag_->set_touch_only(false);
  // Seen before the pages see them; never claimed, so the pages keep their
  // taps and pull-down.
  drag_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  drag_->signal_drag_begin().connect(sigc::mem_fun(*this, &MediaViewerPager::onDragBegin));
  drag_->signal_drag_update().connect(sigc::mem_fun(*this, &MediaViewerPager::onDragUpdate));
  drag_->signal_drag_end().connect([this](double, double) { onDragEnd(); });
  drag_->signal_cancel().connect([this](GdkEventSequence*) { onDragEnd(); });
}

// A fling from 2.3 goes to 3 when positive and to 2 when negative; at exactly 2 it goes to 3 or 1.
// Without velocity 2.3 rounds to 2. The last clamp keeps a fling past either end on the end page.
int MediaViewerPager::settleTarget(double position, double velocity, int firstPage, int lastPage) {
  double page = position;
  if (velocity > 0)
    page = std::floor(position) + 1;
  else if (velocity < 0)
    page = std::ceil(position) - 1;
  else
    page = std::round(position);
  // A fling goes at most one page past where the drag began to show.
  const double nearest = std::round(position);
  page = std::clamp(page, nearest - 1, nearest + 1);
  return static_cast<int>(std::clamp(page, static_cast<double>(firstPage), static_cast<double>(lastPage)));
}

void MediaViewerPager::setScrollEnabled(bool enabled) {
  if (enabled == scrollEnabled_) return;
  scrollEnabled_ = enabled;
  // The drag is ended here, so the later release finds dragging_ false and does not settle a
  // second time.
  if (!enabled && dragging_) {
    dragging_ = false;
    settle(0);
  }
  // Cleared when scrolling is turned on as well: a press that is already down cannot start moving
  // the strip, only a new one can.
  dragArmed_ = false;
}

// Whether the press went to a control of a page (a video's slider or a
// button), which keeps its own drags.
bool MediaViewerPager::pressedOnControl() const {
  GdkEventSequence* sequence = gtk_gesture_get_last_updated_sequence(GTK_GESTURE(drag_->gobj()));
  const GdkEvent* event = gtk_gesture_get_last_event(GTK_GESTURE(drag_->gobj()), sequence);
  if (event == nullptr) return false;
  // Walks from the widget that received the press up to the pager, so a press on a label or icon
  // inside a button counts as the button's.
  for (GtkWidget* widget = gtk_get_event_widget(const_cast<GdkEvent*>(event));
       widget != nullptr && widget != GTK_WIDGET(gobj()); widget = gtk_widget_get_parent(widget)) {
    if (GTK_IS_RANGE(widget) || GTK_IS_BUTTON(widget)) return true;
  }
  return false;
}

void MediaViewerPager::onDragBegin(double x, double) {
  samples_.clear();
  // Decided once at the press. A running animation is not stopped yet, so a plain tap lets it
  // finish.
  dragArmed_ = scrollEnabled_ && hasClient() && !pages_.empty() && !pressedOnControl();
  dragging_ = false;
  if (dragArmed_) samples_.push_back({x, g_get_monotonic_time()});
}

void MediaViewerPager::onDragUpdate(double dx, double dy) {
  if (!dragArmed_ || !scrollEnabled_) return;
  double startX = 0, startY = 0;
  drag_->get_start_point(startX, startY);
  // Samples more than 100 ms older than the newest are dropped below, so the release speed
  // reflects the latest movement. Two are kept in any case, as a speed needs two points.
  samples_.push_back({startX + dx, g_get_monotonic_time()});
  while (samples_.size() > 2 && samples_.back().timeUs - samples_.front().timeUs > 100000) samples_.pop_front();
  if (!dragging_) {
    // A drag of 40 across and 45 down does not start the strip, while 40 across and 10 down does.
    if (std::abs(dx) < kTouchSlop || std::abs(dx) <= std::abs(dy)) return;
    // The strip follows from here, without jumping by the slop.
    dragging_ = true;
    animation_.stop();
    dragStartPosition_ = position_;
    dragStartOffset_ = dx;
  }
  const int width = std::max(1, get_allocated_width());
  // The range covers the pages held now: with pages 1 to 3 placed, the strip stops at 1 and 3.
  // Starting from reported_ gives a valid range without pages too.
  int first = reported_, last = reported_;
  for (const auto& [page, index] : pages_) {
    first = std::min(first, index);
    last = std::max(last, index);
  }
  // On a pager 1000 wide, a drag taken up at position 2 with offset 40 and now at 240 gives 2 -
  // 200 / 1000 = 1.8.
  const double position = dragStartPosition_ - (dx - dragStartOffset_) / width;
  setPosition(std::clamp(position, static_cast<double>(first), static_cast<double>(last)));
}

// Serves both release and cancel; whichever comes first clears dragging_, and the other then does
// nothing.
void MediaViewerPager::onDragEnd() {
  dragArmed_ = false;
  if (!dragging_) return;
  dragging_ = false;
  double velocity = 0;
  if (samples_.size() >= 2) {
    const double seconds = (samples_.back().timeUs - samples_.front().timeUs) / 1e6;
    // With a single sample or no time between them the velocity stays 0, and the strip settles on
    // the nearest page.
    if (seconds > 0) velocity = (samples_.back().x - samples_.front().x) / seconds;
  }
  samples_.clear();
  // Pixels per second to the right mean earlier pages.
  const double pagesPerSecond =
      std::abs(velocity) < kFlingVelocity ? 0 : -velocity / std::max(1, get_allocated_width());
  // Moving left at 200 pixels per second on a width of 1000 gives 0.2 pages per second.
  // settleTarget looks only at the sign, so any speed from kFlingVelocity up has the same effect.
  settle(pagesPerSecond);
}

void MediaViewerPager::settle(double velocity) {
  int first = reported_, last = reported_;
  for (const auto& [page, index] : pages_) {
    first = std::min(first, index);
    last = std::max(last, index);
  }
  animateTo(settleTarget(position_, velocity, first, last), kSettleDuration, curves::easeOutCubic);
}

MediaViewerPager::~MediaViewerPager() {
  // Pages belong to the viewer, which takes them out before it lets go.
  std::vector<Gtk::Widget*> left;
  // Copied first because take() erases from pages_, which would invalidate the iterator of a loop
  // over the map.
  for (auto& [page, index] : pages_) left.push_back(page);
  for (auto* page : left) take(*page);
}

void MediaViewerPager::place(Gtk::Widget& page, int index) {
  auto it = pages_.find(&page);
  if (it == pages_.end()) {
    pages_[&page] = index;
    page.set_parent(*this);
    // A page has to be realized inside the pager's own window to be clipped by it. Pages placed
    // before the pager is realized get the window in on_realize.
    if (window_) page.set_parent_window(window_);
    page.show();
  } else {
    it->second = index;
  }
  // A new allocation is enough: the pager's size request is constant and does not depend on its
  // pages.
  queue_allocate();
}

void MediaViewerPager::take(Gtk::Widget& page) {
  // Erasing first makes a second call, or one for a widget that was never placed, do nothing.
  if (pages_.erase(&page) == 0) return;
  const bool visible = page.get_visible();
  page.unparent();
  if (visible) queue_resize();
}

void MediaViewerPager::jumpTo(int index) {
  animation_.stop();
  // Both ends are set to the page, so the value handler would compute this same position for any
  // t. No settled signal comes from here; animateTo emits it itself after a jump.
  from_ = to_ = index;
  setPosition(index);
}

void MediaViewerPager::animateTo(int index, std::chrono::milliseconds duration, Curve curve) {
  // Without a width or with animations off the move is immediate, and settled_ is emitted before
  // this call returns, so listeners hear of the end either way.
  if (!hasClient() || !animations::enabled()) {
    jumpTo(index);
    settled_.emit();
    return;
  }
  animation_.stop();
  // Starts from wherever the strip is, so an interrupted move continues without a jump. Both ends
  // are set before the animation gets a value, because the value handler computes the position
  // from them.
  from_ = position_;
  to_ = index;
  animation_.setDuration(duration);
  animation_.setCurve(std::move(curve));
  animation_.setValue(0);
  animation_.forward();
}

void MediaViewerPager::setPosition(double position) {
  position_ = position;
  const int nearest = static_cast<int>(std::lround(position));
  layoutPages();
  if (nearest != reported_) {
    // Stored before the signal, so a handler that asks for nearestPage() gets the new page. The
    // signal comes after the layout loop, which leaves a handler free to place or take pages.
    reported_ = nearest;
    pageChanged_.emit(nearest);
  }
}

void MediaViewerPager::layoutPages() {
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  if (width <= 0 || height <= 0) return;
  for (auto& [page, index] : pages_) {
    // With a width of 800 and position 1.25, page 1 lies at -200 and page 2 at 600, both visible,
    // while page 0 at -1000 is hidden.
    const double x = (index - position_) * width;
    Gtk::Allocation box(static_cast<int>(std::lround(x)), 0, width, height);
    // Pages outside the viewport are laid out but not mapped.
    page->set_child_visible(x < width && x + width > 0);
    page->size_allocate(box);
  }
  if (window_) window_->invalidate(true);
}

void MediaViewerPager::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  // The callback may remove the page it is given, as happens when a container is destroyed, so the
  // loop runs over a copy.
  std::vector<Gtk::Widget*> pages;
  for (auto& [page, index] : pages_) pages.push_back(page);
  for (auto* page : pages) callback(page->gobj(), data);
}

void MediaViewerPager::on_add(Gtk::Widget* child) {
  // The plain container call carries no index, so the number of pages already held is used,
  // starting at 0.
  place(*child, static_cast<int>(pages_.size()));
}

void MediaViewerPager::on_remove(Gtk::Widget* child) {
  take(*child);
}

GType MediaViewerPager::child_type_vfunc() const {
  return Gtk::Widget::get_type();
}

Gtk::SizeRequestMode MediaViewerPager::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void MediaViewerPager::get_preferred_width_vfunc(int& minimum, int& natural) const {
  // Keeps the pages' own sizes out of the request: the pager takes the space its parent gives and
  // each page gets all of it.
  minimum = natural = 1;
}

void MediaViewerPager::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = 1;
}

void MediaViewerPager::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  // The window takes the offset within the parent, which is why pages are allocated from 0 in
  // layoutPages.
  if (window_)
    window_->move_resize(allocation.get_x(), allocation.get_y(), allocation.get_width(), allocation.get_height());
  layoutPages();
}

void MediaViewerPager::on_realize() {
  set_realized(true);
  GdkWindowAttr attributes{};
  const Gtk::Allocation allocation = get_allocation();
  attributes.x = allocation.get_x();
  attributes.y = allocation.get_y();
  attributes.width = allocation.get_width();
  attributes.height = allocation.get_height();
  attributes.window_type = GDK_WINDOW_CHILD;
  attributes.wclass = GDK_INPUT_OUTPUT;
  attributes.visual = gtk_widget_get_visual(GTK_WIDGET(gobj()));
  attributes.event_mask = gtk_widget_get_events(GTK_WIDGET(gobj())) | GDK_EXPOSURE_MASK;
  window_ = Gdk::Window::create(get_parent_window(), &attributes, GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL);
  set_window(window_);
  // Ties the window to this widget, so GTK delivers the window's events here.
  gtk_widget_register_window(GTK_WIDGET(gobj()), window_->gobj());
  for (auto& [page, index] : pages_) page->set_parent_window(window_);
}

void MediaViewerPager::on_unrealize() {
  // The base unregisters and destroys the window.
  Gtk::Container::on_unrealize();
  // With the pointer empty, place and layoutPages skip the window until the pager is realized
  // again.
  window_.reset();
}

void MediaViewerPager::setCovered(bool covered) {
  if (covered == covered_) return;
  covered_ = covered;
  queue_draw();
}

bool MediaViewerPager::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Covered pages stay mapped and laid out; only their drawing is skipped, so uncovering needs no
  // more than a redraw.
  if (covered_) return false;
  const int width = get_allocated_width();
  for (auto& [page, index] : pages_) {
    // Only the pages inside the viewport are drawn.
    const double x = (index - position_) * width;
    if (x >= width || x + width <= 0) continue;
    propagate_draw(*page, cr);
  }
  return false;
}

}  // namespace lumarex::ui
