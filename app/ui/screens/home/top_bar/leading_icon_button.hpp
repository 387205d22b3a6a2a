#pragma once

#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>

#include <memory>
#include <string>

#include "ui/toolkit/animation.hpp"

namespace lumarex::ui {

// An icon button whose icon changes with a cross-fade over 220 ms: the new
// icon fades in while growing from 0.92 to its full size (ease-out cubic),
// the old one fades out (ease-in-out).
class LeadingIconButton : public Gtk::Button {
 public:
  static constexpr int kIconSize = 20;

  LeadingIconButton();
  ~LeadingIconButton() override;

  void setIcon(const std::string& iconName);
  const std::string& iconName() const { return icon_; }
  // 0 while a change has just begun, 1 once it is over.
  double progress() const { return t_; }

 private:
  bool draw(const Cairo::RefPtr<Cairo::Context>& cr);
  void paintIcon(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& name, double scale, double opacity);

  Gtk::DrawingArea canvas_;
  std::string icon_;
  std::string previous_;
  double t_ = 1.0;
  std::unique_ptr<AnimationController> animation_;
};

}  // namespace lumarex::ui
