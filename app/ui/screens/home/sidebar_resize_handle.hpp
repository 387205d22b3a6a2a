#pragma once

#include <gtkmm/drawingarea.h>
#include <gtkmm/gesturedrag.h>

#include <functional>
#include <memory>

#include "ui/toolkit/animation.hpp"

namespace lumarex::ui {

// The one-pixel line between the sidebar and the content that resizes the
// sidebar when dragged sideways. Its colour follows the state (dragging,
// hovered, at rest); a drag the system breaks off ends like a finished one.
class SidebarResizeHandle : public Gtk::DrawingArea {
 public:
  struct Callbacks {
    std::function<void(bool hovered)> onHoverChanged;
    std::function<void()> onDragStart;
    std::function<void(double dx)> onDragUpdate;
    std::function<void()> onDragEnd;
  };

  explicit SidebarResizeHandle(Callbacks callbacks);

  // The state as the layout holds it; the colour animates to match.
  void setState(bool dragging, bool hovered);
  bool dragging() const { return dragging_; }
  // The primary colour's alpha drawn now.
  double alpha() const { return alpha_; }

 protected:
  void on_realize() override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_enter_notify_event(GdkEventCrossing* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;

 private:
  static double targetAlpha(bool dragging, bool hovered);
  void endDrag();

  Callbacks callbacks_;
  bool dragging_ = false;
  bool hovered_ = false;
  double lastOffset_ = 0;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  double alpha_;
  double fromAlpha_;
  double toAlpha_;
  std::unique_ptr<AnimationController> colour_;
};

}  // namespace lumarex::ui
