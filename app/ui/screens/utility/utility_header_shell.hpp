#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <vector>

#include "themes/color.hpp"
#include "ui/widgets/scrolled_under.hpp"
#include "ui/widgets/top_bar_glass.hpp"

namespace lumarex::ui {

struct UtilityHeaderShellOptions {
  double horizontalPadding = 24;
  // Follows the collapse of the nearest scrolled-under scope (always 0 on
  // the desktop, where header bars keep their height).
  bool collapsible = true;
  // Over a picture: a black fade and no bottom edge.
  bool overImage = false;
  // Over content that runs under the bar (a map): a fade of the surface.
  bool overContent = false;
  // The window's own top inset above the bar.
  double topInset = 0;
};

// The glass top bar of the utility screens: the header row at the bar's
// height, padded at the sides, on the tinted gradient of
// `utility::utilityHeaderFill` with a bottom edge in the primary colour at
// 14 % (none over a picture). GTK 3 cannot blur what lies behind, so the
// glass is the gradient alone.
class UtilityHeaderShell : public Gtk::Box {
 public:
  UtilityHeaderShell(Gtk::Widget& row, UtilityHeaderShellOptions options);
  ~UtilityHeaderShell() override;

  // The bar's gradient colours as drawn now.
  const std::vector<Color>& fill() const { return colors_; }
  int barHeight() const { return height_; }

 protected:
  // A theme change tints the bar anew.
  void on_style_updated() override;

 private:
  std::vector<Color> tint();
  void buildGlass();

  UtilityHeaderShellOptions options_;
  int height_;
  Gtk::Box padded_{Gtk::ORIENTATION_HORIZONTAL, 0};
  std::vector<Color> colors_;
  std::unique_ptr<TopBarGlass> glass_;
  sigc::connection rebuild_;
};

// A secondary header line that fades and folds as the header collapses:
// opacity 1 − 1.6 × collapse (held within 0..1), height scaled by
// 1 − collapse from its top, the rest clipped. Unchanged at collapse 0.
class FoldAway : public Gtk::Box {
 public:
  explicit FoldAway(Gtk::Widget& child);
  double collapse() const { return collapse_; }

 protected:
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void follow();
  Gtk::Widget& child_;
  double collapse_ = 0;
  ScopeWatch watch_;
};

}  // namespace lumarex::ui
