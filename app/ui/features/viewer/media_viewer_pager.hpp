#pragma once

#include <gtkmm/container.h>
#include <gtkmm/gesturedrag.h>

#include <chrono>
#include <deque>
#include <map>

#include "ui/toolkit/animation.hpp"

namespace lumarex::ui {

// The viewer's horizontal pager: one page per viewport, page i placed i
// viewports to the right of page 0 and the whole strip moved by the
// position. It holds only the pages it is given (the current one and its
// neighbours), clips them to itself in a window of its own, and reports the
// nearest page as soon as it changes, during an animation too.
//
// A horizontal drag anywhere on it (mouse or finger) moves the strip once
// it has gone the touch slop, and on release settles on the nearest page,
// or on the neighbour in the direction of a fling. The pages see the same
// pointer events: they take none of a horizontal drag while not zoomed,
// and a drag that starts on a page's control (a video's slider, a button)
// stays the control's.
class MediaViewerPager : public Gtk::Container {
 public:
  MediaViewerPager();
  ~MediaViewerPager() override;

  // Places `page` (added if new) as page `index`.
  void place(Gtk::Widget& page, int index);
  void take(Gtk::Widget& page);

  double position() const { return position_; }
  int nearestPage() const { return reported_; }
  // Laid out and able to move.
  bool hasClient() const { return get_realized() && get_allocated_width() > 0; }
  bool scrolling() const { return animation_.isAnimating() || dragging_; }
  // Whether a drag moves the strip (not while the page is zoomed or two
  // fingers are down); turning it off mid-drag settles the strip.
  void setScrollEnabled(bool enabled);
  bool scrollEnabled() const { return scrollEnabled_; }

  // Movement before a drag moves the strip, and the release speed that
  // makes it a fling, in logical pixels and pixels per second.
  static constexpr double kTouchSlop = 36;
  static constexpr double kFlingVelocity = 50;
  static constexpr std::chrono::milliseconds kSettleDuration{300};

  // The page a drag released at `position` (in pages) with `velocity` (pages
  // per second, positive towards later pages) settles on, within
  // [firstPage, lastPage].
  static int settleTarget(double position, double velocity, int firstPage, int lastPage);

  // While an opaque layer lies over the whole pager (a slideshow's fade),
  // its pages are not drawn: nothing of them would show.
  void setCovered(bool covered);
  bool covered() const { return covered_; }

  void jumpTo(int index);
  void animateTo(int index, std::chrono::milliseconds duration, Curve curve);

  sigc::signal<void(int)>& signal_page_changed() { return pageChanged_; }
  // Once an animation has come to rest on its page.
  sigc::signal<void()>& signal_settled() { return settled_; }

 protected:
  void forall_vfunc(gboolean includeInternals, GtkCallback callback, gpointer data) override;
  void on_add(Gtk::Widget* child) override;
  void on_remove(Gtk::Widget* child) override;
  GType child_type_vfunc() const override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_realize() override;
  void on_unrealize() override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void setPosition(double position);
  void layoutPages();
  bool pressedOnControl() const;
  void onDragBegin(double x, double y);
  void onDragUpdate(double dx, double dy);
  void onDragEnd();
  void settle(double velocity);

  std::map<Gtk::Widget*, int> pages_;
  double position_ = 0;
  int reported_ = 0;
  double from_ = 0;
  double to_ = 0;
  AnimationController animation_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  bool scrollEnabled_ = true;
  bool covered_ = false;
  bool dragging_ = false;
  bool dragArmed_ = false;
  double dragStartPosition_ = 0;
  double dragStartOffset_ = 0;
  struct Sample {
    double x = 0;
    gint64 timeUs = 0;
  };
  std::deque<Sample> samples_;
  Glib::RefPtr<Gdk::Window> window_;
  sigc::signal<void(int)> pageChanged_;
  sigc::signal<void()> settled_;
};

}  // namespace lumarex::ui
