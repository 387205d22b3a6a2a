/*
 * Draws a header row on a tinted glass bar of fixed height, and folds a widget away as the page
 * scrolls. UtilityHeaderShell puts the caller's row into a padded box and wraps it in glass, which
 * it builds anew when a style change alters the tint. FoldAway follows the scroll collapse, from 0
 * for open to 1 for folded: it asks for less height, fades, and clips its child instead of
 * squeezing it.
 */
#include "ui/screens/utility/utility_header_shell.hpp"

#include <glibmm/main.h>

#include <algorithm>
#include <cmath>

#include "screen_logic/utility/utility_header_fill.hpp"
#include "ui/widgets/component_styles.hpp"
#include "ui/widgets/header_metrics.hpp"

namespace lumarex::ui {

namespace {

constexpr double kEdgeOpacity = 0.14;

}  // namespace

UtilityHeaderShell::UtilityHeaderShell(Gtk::Widget& row, UtilityHeaderShellOptions options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), options_(options) {
  set_name("utility-header-shell");
  set_valign(Gtk::ALIGN_START);
  const int padding = static_cast<int>(std::lround(options_.horizontalPadding));
  padded_.set_margin_start(padding);
  padded_.set_margin_end(padding);
  padded_.set_margin_top(static_cast<int>(std::lround(options_.topInset)));
  padded_.pack_start(row, true, true);
  const double collapse = options_.collapsible ? HeaderMetrics::collapse() : 0.0;
  // Fixed for the life of the shell: rebuilt glass reuses this height. The top inset is included
  // because the padded box spends it as a margin.
  height_ = static_cast<int>(std::lround(HeaderMetrics::barHeight(collapse) + options_.topInset));
  buildGlass();
}

UtilityHeaderShell::~UtilityHeaderShell() {
  // The idle handler uses this object directly, so a pending rebuild must not outlive it.
  rebuild_.disconnect();
}

// The theme's chrome extension is not published to widgets: its defaults
// (full tint, translucent) apply.
std::vector<Color> UtilityHeaderShell::tint() {
  const utility::UtilityHeaderPalette palette{
      .surface = themeColor(*this, "lumarex_surface", Color(0xFFFFFFFF)),
      .primary = themeColor(*this, "lumarex_primary", Color(0xFF3F51B5)),
      .secondary = themeColor(*this, "lumarex_secondary", Color(0xFF666666)),
      .dark = themeIsDark(*this),
  };
  return utility::utilityHeaderFill(palette, ChromeSurface{}, options_.overImage, options_.overContent);
}

void UtilityHeaderShell::buildGlass() {
  colors_ = tint();
  if (glass_) {
    // The padded box is reused and a GTK widget can have only one parent, so it has to leave the
    // old glass before the new one takes it.
    glass_->remove(padded_);
    remove(*glass_);
  }
  std::optional<Color> edge;
  if (!options_.overImage) edge = themeColor(*this, "lumarex_primary", Color(0xFF3F51B5)).withOpacity(kEdgeOpacity);
  glass_ = std::make_unique<TopBarGlass>(height_, colors_, padded_, edge);
  glass_->set_name("utility-header-glass");
  pack_start(*glass_, true, true);
  show_all();
}

// Queues at most one rebuild, and only if the tint really differs. buildGlass() stores the new
// tint, so further updates with the same colours stop at the comparison.
void UtilityHeaderShell::on_style_updated() {
  Gtk::Box::on_style_updated();
  // Not in the middle of the style pass that reaches the bar itself.
  if (!glass_ || rebuild_.connected() || tint() == colors_) return;
  rebuild_ = Glib::signal_idle().connect([this] {
    buildGlass();
    // False removes the idle handler after one run.
    return false;
  });
}

FoldAway::FoldAway(Gtk::Widget& child)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), child_(child), watch_(*this, [this] { follow(); }) {
  pack_start(child_, false, false);
  follow();
}

void FoldAway::follow() {
  const double collapse = std::clamp(ScrollCollapse::of(*this), 0.0, 1.0);
  if (collapse == collapse_) return;
  collapse_ = collapse;
  // Fades faster than it folds: at a collapse of 0.5 the opacity is 0.2, and from 0.625 on it is
  // 0.
  set_opacity(std::clamp(1.0 - 1.6 * collapse_, 0.0, 1.0));
  queue_resize();
}

void FoldAway::get_preferred_height_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_height_vfunc(minimum, natural);
  const double keep = 1.0 - collapse_;
  // A child of 48 pixels at a collapse of 0.25 asks for 36; fully folded it asks for 0.
  minimum = static_cast<int>(std::floor(minimum * keep));
  natural = static_cast<int>(std::floor(natural * keep));
}

void FoldAway::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  Gtk::Box::get_preferred_height_for_width_vfunc(width, minimum, natural);
  const double keep = 1.0 - collapse_;
  minimum = static_cast<int>(std::floor(minimum * keep));
  natural = static_cast<int>(std::floor(natural * keep));
}

void FoldAway::on_size_allocate(Gtk::Allocation& allocation) {
  if (collapse_ == 0) return Gtk::Box::on_size_allocate(allocation);
  // The child keeps its full height, anchored at the top; drawing clips it.
  set_allocation(allocation);
  int minimum = 0;
  int natural = 0;
  // Asks the child itself, because this widget's own answer is already reduced by the collapse.
  child_.get_preferred_height_for_width(allocation.get_width(), minimum, natural);
  Gtk::Allocation inner(allocation.get_x(), allocation.get_y(), allocation.get_width(), natural);
  child_.size_allocate(inner);
  set_clip(allocation);
}

bool FoldAway::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->save();
  // The child may be taller than this widget; without the clip its lower part would be painted
  // over what lies below.
  cr->rectangle(0, 0, get_allocated_width(), get_allocated_height());
  cr->clip();
  const bool handled = Gtk::Box::on_draw(cr);
  cr->restore();
  return handled;
}

}  // namespace lumarex::ui
