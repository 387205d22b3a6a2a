#pragma once

#include <gtkmm/eventbox.h>

#include <chrono>
#include <memory>

#include "ui/toolkit/animation.hpp"

namespace lumarex::ui {

// Shows its child at full opacity while visible and fades it out when not,
// over 220 ms with an ease-out cubic. While not visible the child takes no
// pointer input: presses reach whatever lies below it.
class MediaOverlayFade : public Gtk::EventBox {
 public:
  static constexpr std::chrono::milliseconds kDuration{220};

  MediaOverlayFade(Gtk::Widget& child, bool visible = true);

  void setShown(bool visible);
  bool shown() const { return visible_; }
  // The opacity drawn now (0..1).
  double opacity() const { return opacity_; }

 protected:
  void on_realize() override;

 private:
  void applyInputShape();

  bool visible_;
  double opacity_;
  std::unique_ptr<AnimationController> animation_;
};

}  // namespace lumarex::ui
