#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <optional>
#include <vector>

#include "themes/color.hpp"
#include "ui/toolkit/animation.hpp"
#include "ui/widgets/scrolled_under.hpp"

namespace lumarex::ui {

// The colour of gradient stop `index` (0..2) at scrolled-under progress `t`:
// the bar's own colour for that stop moving towards the fade colour (`base`
// at 38 %, 18 % and 0 %).
Color topBarStopColor(const std::vector<Color>& colors, int index, Color base, double t);

// The translucent header bar of the library screens. At rest it shows its
// own diagonal tint; with content scrolled under it, it turns into a
// vertical fade towards the top.
class TopBarGlass : public Gtk::Box {
 public:
  // `colors` must hold at least one colour.
  TopBarGlass(int height, std::vector<Color> colors, Gtk::Widget& child, std::optional<Color> border = std::nullopt);

  double progress() const { return t_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void follow();

  std::vector<Color> colors_;
  std::optional<Color> border_;
  double t_ = 0;
  std::unique_ptr<AnimationController> animation_;
  std::unique_ptr<ScopeWatch> watch_;
};

}  // namespace lumarex::ui
