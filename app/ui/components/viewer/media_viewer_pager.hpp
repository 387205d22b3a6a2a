#pragma once

#include <gtkmm/container.h>

#include <chrono>
#include <map>

#include "ui/toolkit/animation.hpp"

namespace lumarex::ui {

// The viewer's horizontal pager: one page per viewport, page i placed i
// viewports to the right of page 0 and the whole strip moved by the
// position. It holds only the pages it is given (the current one and its
// neighbours), clips them to itself in a window of its own, and reports the
// nearest page as soon as it changes, during an animation too.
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
  bool scrolling() const { return animation_.isAnimating(); }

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

  std::map<Gtk::Widget*, int> pages_;
  double position_ = 0;
  int reported_ = 0;
  double from_ = 0;
  double to_ = 0;
  AnimationController animation_;
  Glib::RefPtr<Gdk::Window> window_;
  sigc::signal<void(int)> pageChanged_;
  sigc::signal<void()> settled_;
};

}  // namespace lumarex::ui
