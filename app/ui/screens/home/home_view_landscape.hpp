#pragma once

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/viewport.h>

#include <functional>
#include <memory>
#include <optional>

#include "screen_logic/home/home_layout_rules.hpp"
#include "ui/screens/home/home_content_area.hpp"
#include "ui/screens/home/sidebar_resize_handle.hpp"
#include "ui/toolkit/animation.hpp"

namespace lumarex::ui {

// What the wide layout shows besides its widgets.
struct HomeLandscapeInputs {
  home::SidebarWidthRule widths;
  bool sidebarOpen = true;
  // On-this-day: the content alone fills the page.
  bool fullWindowContent = false;
  // Stores a width the user dragged to (desktop widths only).
  std::function<void(double width)> onSidebarWidthChanged;
};

// The sidebar's slot: as wide as the animation says, while the sidebar in it
// keeps its full width, anchored left and cut off on the right.
class HomeSidebarSlot : public Gtk::Viewport {
 public:
  HomeSidebarSlot();
  void setSlotWidth(double width);
  double slotWidth() const { return width_; }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;

 private:
  double width_ = 0;
};

// The wide home layout: the sidebar column (its slot animating when the
// sidebar hides or shows), the resize handle on desktop widths, and the
// content area with the top bar over it.
class HomeViewLandscape : public Gtk::Box {
 public:
  HomeViewLandscape();
  ~HomeViewLandscape() override;

  // Puts the widgets in place (each may be null) and applies the inputs;
  // widgets stay their owner's.
  void update(Gtk::Widget* sidebar, Gtk::Widget* content, Gtk::Widget* topBar, HomeLandscapeInputs inputs);

  HomeSidebarSlot& slot() { return slot_; }
  SidebarResizeHandle& handle() { return handle_; }
  HomeContentArea& contentArea() { return area_; }
  // The sidebar width shown once the slot's animation ends.
  double targetSidebarWidth() const;
  const std::optional<double>& dragWidth() const { return dragWidth_; }
  // The content's width held while the sidebar slides in or out, if any.
  std::optional<int> heldContentWidth() const { return heldContentWidth_; }
  // True while the slide shows the kept picture of the content.
  bool showsKeptContent() const { return static_cast<bool>(keptContent_.surface); }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  double maxWidth() const;
  void animateSlotTo(double width);
  void prepareContentWidth();
  void applySidebarInput();
  // Shown while it has a width or is on its way to one: GTK gives every
  // shown widget at least one pixel, which a hidden sidebar must not keep.
  void showSlotWhileWide();

  HomeLandscapeInputs inputs_;
  std::optional<double> dragWidth_;
  bool handleHovered_ = false;
  HomeSidebarSlot slot_;
  // Over the sidebar while it is hidden, so that none of its rows takes a
  // click as it slides away.
  Gtk::EventBox sidebarGuard_;
  Gtk::Widget* sidebar_ = nullptr;
  SidebarResizeHandle handle_;
  HomeContentArea area_;
  double slotFrom_ = 0;
  double slotTo_ = 0;
  std::unique_ptr<AnimationController> slotAnimation_;
  // While the sidebar hides or shows, the content keeps the width it had
  // and only moves with the slot's edge: a new width re-flows and repaints
  // the whole content, which it then does once, when the slide ends.
  std::optional<int> heldContentWidth_;
  // What the content and the sidebar showed as the slide began, painted
  // in their places on every frame of the slide instead of the widgets
  // themselves: neither changes as it moves or is cut off, and a copy costs
  // far less than their paint.
  struct Kept {
    Cairo::RefPtr<Cairo::Surface> surface;
    int width = 0;
    int height = 0;
  };
  // Paints `widget` kept in `kept` at `place`, cut off by it; made on first
  // use at the widget's size by `paint`.
  void paintKept(const Cairo::RefPtr<Cairo::Context>& cr, Kept& kept, Gtk::Widget& widget, Cairo::Content content,
                 const Gtk::Allocation& place, const std::function<void(const Cairo::RefPtr<Cairo::Context>&)>& paint);
  Kept keptContent_;
  Kept keptSidebar_;
};

}  // namespace lumarex::ui
