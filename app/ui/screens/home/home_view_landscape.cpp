#include "ui/screens/home/home_view_landscape.hpp"

#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>

#include "ui/features/tile_grid/album_media_browser.hpp"

namespace lumarex::ui {

HomeSidebarSlot::HomeSidebarSlot() : Gtk::Viewport(Gtk::Adjustment::create(0, 0, 0), Gtk::Adjustment::create(0, 0, 0)) {
  set_name("home-sidebar-slot");
  set_shadow_type(Gtk::SHADOW_NONE);
  set_hscroll_policy(Gtk::SCROLL_MINIMUM);
  set_vexpand(true);
}

void HomeSidebarSlot::setSlotWidth(double width) {
  if (width == width_) return;
  width_ = width;
  queue_resize();
}

// The slot is as wide as the animation says, whatever the sidebar in it
// asks for.
void HomeSidebarSlot::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = static_cast<int>(width_ + 0.5);
}

void HomeSidebarSlot::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

HomeViewLandscape::HomeViewLandscape()
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      handle_(SidebarResizeHandle::Callbacks{
          .onHoverChanged =
              [this](bool hovered) {
                if (hovered == handleHovered_) return;
                handleHovered_ = hovered;
                handle_.setState(handle_.dragging(), handleHovered_);
              },
          .onDragStart =
              [this] {
                if (!dragWidth_) dragWidth_ = inputs_.widths.resolvedSidebarWidth(std::nullopt, maxWidth());
                handle_.setState(true, handleHovered_);
              },
          .onDragUpdate =
              [this](double dx) {
                if (!dragWidth_) return;
                dragWidth_ = inputs_.widths.clampSidebarWidth(*dragWidth_ + dx, maxWidth());
                animateSlotTo(*dragWidth_);
              },
          .onDragEnd =
              [this] {
                const double width = dragWidth_.value_or(inputs_.widths.resolvedSidebarWidth(std::nullopt, maxWidth()));
                dragWidth_.reset();
                // Held until the stored width comes back with the next
                // inputs, so a drag started before then begins here and not
                // at the width before this one.
                inputs_.widths.sidebarWidth = width;
                handle_.setState(false, handleHovered_);
                if (inputs_.onSidebarWidthChanged) inputs_.onSidebarWidthChanged(width);
              },
      }),
      slotAnimation_(std::make_unique<AnimationController>(slot_, std::chrono::milliseconds(home::kSidebarAnimationMs),
                                                           curves::easeOutCubic)) {
  set_name("home-landscape");
  sidebarGuard_.set_name("home-sidebar-guard");
  sidebarGuard_.set_visible_window(false);
  // A hidden sidebar swallows the pointer's presses and releases.
  sidebarGuard_.signal_button_press_event().connect([this](GdkEventButton*) { return !inputs_.sidebarOpen; }, false);
  sidebarGuard_.signal_button_release_event().connect([this](GdkEventButton*) { return !inputs_.sidebarOpen; }, false);
  slot_.add(sidebarGuard_);
  pack_start(slot_, false, false);
  pack_start(handle_, false, false);
  area_.set_hexpand(true);
  pack_start(area_, true, true);
  slotAnimation_->signal_value().connect([this](double v) {
    slot_.setSlotWidth(slotFrom_ + (slotTo_ - slotFrom_) * v);
    showSlotWhileWide();
  });
  slotAnimation_->signal_completed().connect([this] {
    if (!heldContentWidth_) return;
    heldContentWidth_.reset();
    queue_resize();
  });
  show_all_children();
}

HomeViewLandscape::~HomeViewLandscape() {
  slotAnimation_.reset();
}

double HomeViewLandscape::maxWidth() const {
  const int allocated = get_allocated_width();
  return allocated > 1 ? allocated : home::kDesktopMinWidth;
}

double HomeViewLandscape::targetSidebarWidth() const {
  return slotTo_;
}

void HomeViewLandscape::animateSlotTo(double width) {
  if (width == slotTo_ && (slotAnimation_->isAnimating() || slot_.slotWidth() == width)) return;
  slotFrom_ = slot_.slotWidth();
  // Hiding or showing (not a drag): the content holds its width.
  const bool slide = (width == 0) != (slotTo_ == 0);
  if (slide && !heldContentWidth_ && area_.get_allocated_width() > 1) heldContentWidth_ = area_.get_allocated_width();
  slotTo_ = width;
  if (slide && heldContentWidth_) prepareContentWidth();
  // Shown before it starts: the animation of a widget that is not mapped
  // jumps to its end.
  showSlotWhileWide();
  slotAnimation_->setValue(0);
  slotAnimation_->forward();
}

namespace {

// The open album's media grid inside `widget`, if it shows one.
AlbumMediaBrowser* findMediaBrowser(Gtk::Widget& widget) {
  if (auto* browser = dynamic_cast<AlbumMediaBrowser*>(&widget)) return browser;
  auto* container = dynamic_cast<Gtk::Container*>(&widget);
  if (container == nullptr) return nullptr;
  for (Gtk::Widget* child : container->get_children()) {
    if (!child->get_visible()) continue;
    if (auto* browser = findMediaBrowser(*child)) return browser;
  }
  return nullptr;
}

}  // namespace

void HomeViewLandscape::prepareContentWidth() {
  // The width the content takes once the slot is there: its media grid
  // (whose width follows the content's) makes its tiles for it meanwhile.
  int handle = 0;
  if (handle_.get_visible()) {
    int natural = 0;
    handle_.get_preferred_width(handle, natural);
  }
  const int next = get_allocated_width() - static_cast<int>(slotTo_ + 0.5) - handle;
  AlbumMediaBrowser* browser = findMediaBrowser(area_);
  if (browser == nullptr || browser->grid() == nullptr || next <= 1) return;
  browser->prepareForGridWidth(browser->grid()->get_allocated_width() + next - *heldContentWidth_);
}

void HomeViewLandscape::update(Gtk::Widget* sidebar, Gtk::Widget* content, Gtk::Widget* topBar,
                               HomeLandscapeInputs inputs) {
  inputs_ = std::move(inputs);
  if (sidebar != sidebar_) {
    if (sidebar_ && sidebar_->get_parent() == &sidebarGuard_) sidebarGuard_.remove();
    sidebar_ = sidebar;
    if (sidebar_) {
      if (auto* parent = sidebar_->get_parent()) parent->remove(*sidebar_);
      sidebarGuard_.add(*sidebar_);
      sidebar_->show();
    }
  }
  const bool full = inputs_.fullWindowContent;
  area_.setTinted(!full);
  area_.place(content, full ? nullptr : topBar);
  applySidebarInput();
}

void HomeViewLandscape::applySidebarInput() {
  const double width = inputs_.widths.resolvedSidebarWidth(dragWidth_, maxWidth());
  sidebarGuard_.set_size_request(static_cast<int>(width + 0.5), -1);
  sidebarGuard_.set_above_child(!inputs_.sidebarOpen);
  handle_.set_visible(inputs_.widths.resizable && inputs_.sidebarOpen && !inputs_.fullWindowContent);
  animateSlotTo(inputs_.sidebarOpen ? width : 0);
  showSlotWhileWide();
}

void HomeViewLandscape::showSlotWhileWide() {
  slot_.set_visible(!inputs_.fullWindowContent && (slotTo_ > 0 || slot_.slotWidth() > 0));
}

void HomeViewLandscape::on_size_allocate(Gtk::Allocation& allocation) {
  // Held only while the slot moves.
  if (heldContentWidth_ && !slotAnimation_->isAnimating()) heldContentWidth_.reset();
  if (!heldContentWidth_) {
    Gtk::Box::on_size_allocate(allocation);
    return;
  }
  // Left to right as the box would place them, but the content at its held
  // width; what lies beyond the right edge is cut off by the window.
  set_allocation(allocation);
  int x = allocation.get_x();
  for (Gtk::Widget* child : {static_cast<Gtk::Widget*>(&slot_), static_cast<Gtk::Widget*>(&handle_)}) {
    if (!child->get_visible()) continue;
    int minimum = 0;
    int natural = 0;
    child->get_preferred_width(minimum, natural);
    Gtk::Allocation place(x, allocation.get_y(), minimum, allocation.get_height());
    child->size_allocate(place);
    x += minimum;
  }
  Gtk::Allocation place(x, allocation.get_y(), *heldContentWidth_, allocation.get_height());
  area_.size_allocate(place);
}

void HomeViewLandscape::paintKept(const Cairo::RefPtr<Cairo::Context>& cr, Kept& kept, Gtk::Widget& widget,
                                  Cairo::Content content, const Gtk::Allocation& place,
                                  const std::function<void(const Cairo::RefPtr<Cairo::Context>&)>& paint) {
  const int width = widget.get_allocated_width();
  const int height = widget.get_allocated_height();
  if (width <= 1 || height <= 1) return;
  if (!kept.surface || kept.width != width || kept.height != height) {
    kept = {Cairo::Surface::create(cr->get_target(), content, width, height), width, height};
    paint(Cairo::Context::create(kept.surface));
  }
  const Gtk::Allocation own = get_allocation();
  const int x = place.get_x() - own.get_x();
  const int y = place.get_y() - own.get_y();
  cr->save();
  cr->rectangle(x, y, place.get_width(), place.get_height());
  cr->clip();
  cr->set_source(kept.surface, x, y);
  cr->paint();
  cr->restore();
}

bool HomeViewLandscape::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // A content narrower than the space beside the sidebar leaves a strip on
  // the right while it slides; it shows the content's tint.
  const Gtk::Allocation own = get_allocation();
  const Gtk::Allocation area = area_.get_allocation();
  const int gap = own.get_x() + own.get_width() - (area.get_x() + area.get_width());
  if (heldContentWidth_ && gap > 0) {
    cr->save();
    cr->rectangle(own.get_width() - gap, 0, gap, own.get_height());
    cr->clip();
    area_.paintTint(cr);
    cr->restore();
  }
  if (!heldContentWidth_ || !area_.get_mapped() || area.get_width() <= 1 || area.get_height() <= 1) {
    keptContent_ = {};
    keptSidebar_ = {};
    return Gtk::Box::on_draw(cr);
  }
  // Tinted, the content covers every pixel and needs no alpha. The top bar
  // over it is drawn as it is: its button animates as the sidebar goes.
  paintKept(cr, keptContent_, area_, inputs_.fullWindowContent ? Cairo::CONTENT_COLOR_ALPHA : Cairo::CONTENT_COLOR,
            area, [this](const Cairo::RefPtr<Cairo::Context>& keep) { area_.paintBody(keep); });
  int barX = 0;
  int barY = 0;
  // The overlay gives the top bar a window of its own: placed through it.
  if (Gtk::Widget* topBar = area_.shownTopBar(); topBar && topBar->translate_coordinates(*this, 0, 0, barX, barY)) {
    cr->save();
    cr->translate(barX, barY);
    gtk_widget_draw(topBar->gobj(), cr->cobj());
    cr->restore();
  }
  if (slot_.get_visible() && sidebarGuard_.get_mapped()) {
    paintKept(cr, keptSidebar_, sidebarGuard_, Cairo::CONTENT_COLOR_ALPHA, slot_.get_allocation(),
              [this](const Cairo::RefPtr<Cairo::Context>& keep) {
                gtk_widget_draw(sidebarGuard_.Gtk::Widget::gobj(), keep->cobj());
              });
  }
  if (handle_.get_visible()) propagate_draw(handle_, cr);
  return true;
}

}  // namespace lumarex::ui
