/*
 * Paints a header background that changes shape and colour with one progress value. The scope
 * watch calls follow(), which animates towards 1 when content is scrolled under the bar and
 * towards 0 otherwise, and each animation step stores t_ and queues a draw. on_draw derives both
 * the gradient's direction and its three stops from t_, then draws the child on top.
 */
#include "ui/widgets/top_bar_glass.hpp"

#include <cairomm/pattern.h>

#include <algorithm>
#include <stdexcept>

#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

// A short list repeats its last colour: with two colours A and B the stops are A, B, B. The list
// must not be empty, and the index must stay within the three fade values.
Color topBarStopColor(const std::vector<Color>& colors, int index, Color base, double t) {
  static constexpr double kFade[] = {0.38, 0.18, 0.0};
  const int n = static_cast<int>(colors.size());
  const Color own = colors[static_cast<std::size_t>(std::min(index, n - 1))];
  return lerpColor(own, base.withOpacity(kFade[index]), t);
}

TopBarGlass::TopBarGlass(int height, std::vector<Color> colors, Gtk::Widget& child, std::optional<Color> border)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), colors_(std::move(colors)), border_(border) {
  // An empty list would make topBarStopColor() index at -1.
  if (colors_.empty()) throw std::invalid_argument("TopBarGlass needs at least one colour");
  ensureComponentStyles();
  set_name("TopBarGlass");
  set_size_request(-1, height);
  set_valign(Gtk::ALIGN_START);
  set_app_paintable(true);
  pack_start(child, true, true);
  child.set_valign(Gtk::ALIGN_CENTER);
  child.show();
  animation_ = std::make_unique<AnimationController>(*this, std::chrono::milliseconds(180), curves::easeOutCubic);
  animation_->signal_value().connect([this](double value) {
    t_ = value;
    queue_draw();
  });
  // Created last because the watch may call follow() from its constructor, and follow() needs
  // animation_.
  watch_ = std::make_unique<ScopeWatch>(*this, [this] { follow(); });
}

void TopBarGlass::follow() {
  // The watch also reports changes of the collapse fraction, so this is often called with an
  // unchanged target.
  animation_->animateTo(ScrolledUnder::of(*this) ? 1.0 : 0.0);
}

bool TopBarGlass::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  const Color base = themeIsDark(*this) ? Color(0xFF000000) : themeColor(*this, "lumarex_surface");
  // Alignments from (-1,-1)->(1,1) at rest to (0,-1)->(0,1) scrolled under.
  const double beginX = -1 + t_, endX = 1 - t_;
  // Maps alignments from -1..1 to 0..w. At progress 0 the line runs from x = 0 to w, at 0.5 from
  // w/4 to 3w/4, and at 1 both ends are at w/2, which makes it vertical.
  auto gradient = Cairo::LinearGradient::create((beginX + 1) / 2 * w, 0, (endX + 1) / 2 * w, h);
  for (int i = 0; i < 3; ++i) {
    const Color c = topBarStopColor(colors_, i, base, t_);
    gradient->add_color_stop_rgba(i / 2.0, c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.opacity());
  }
  cr->rectangle(0, 0, w, h);
  cr->set_source(gradient);
  cr->fill();
  if (border_) {
    setSourceColor(cr, *border_);
    // One pixel high along the bottom edge, painted over the gradient and beneath the child.
    cr->rectangle(0, h - 1, w, 1);
    cr->fill();
  }
  return Gtk::Box::on_draw(cr);
}

}  // namespace lumarex::ui
