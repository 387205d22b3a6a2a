/*
 * Draws a button's icon on a canvas of its own so that two icons can overlap during a change.
 * setIcon() records the old and new names and starts the animation, whose value t_ drives draw()
 * until the old name is dropped at the end.
 */
#include "ui/screens/home/top_bar/leading_icon_button.hpp"

#include <gdkmm/general.h>

#include "ui/features/sidebar/symbolic_icon.hpp"

namespace lumarex::ui {

namespace {
constexpr std::chrono::milliseconds kSwap{220};
constexpr double kStartScale = 0.92;
}  // namespace

LeadingIconButton::LeadingIconButton() {
  set_name("app-top-bar-leading");
  set_relief(Gtk::RELIEF_NONE);
  set_focus_on_click(false);
  set_valign(Gtk::ALIGN_CENTER);
  canvas_.set_size_request(kIconSize, kIconSize);
  canvas_.signal_draw().connect(sigc::mem_fun(*this, &LeadingIconButton::draw), false);
  add(canvas_);
  canvas_.show();
  animation_ = std::make_unique<AnimationController>(canvas_, kSwap);
  animation_->signal_value().connect([this](double value) {
    t_ = value;
    canvas_.queue_draw();
  });
  animation_->signal_completed().connect([this] { previous_.clear(); });
}

LeadingIconButton::~LeadingIconButton() = default;

void LeadingIconButton::setIcon(const std::string& iconName) {
  if (iconName == icon_) return;
  const bool first = icon_.empty();
  previous_ = icon_;
  icon_ = iconName;
  // The first icon has nothing to fade from, so it appears at once at full size.
  if (first) {
    t_ = 1.0;
    canvas_.queue_draw();
    return;
  }
  animation_->setValue(0.0);
  animation_->forward();
}

void LeadingIconButton::paintIcon(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& name, double scale,
                                  double opacity) {
  if (name.empty() || opacity <= 0) return;
  Glib::RefPtr<Gdk::Pixbuf> pixbuf = loadSymbolicIcon(*this, name, kIconSize);
  if (!pixbuf) return;
  const double w = canvas_.get_allocated_width(), h = canvas_.get_allocated_height();
  cr->save();
  // Moving the origin to the centre makes the icon grow from its middle and not from a corner.
  cr->translate(w / 2, h / 2);
  cr->scale(scale, scale);
  Gdk::Cairo::set_source_pixbuf(cr, pixbuf, -pixbuf->get_width() / 2.0, -pixbuf->get_height() / 2.0);
  cr->paint_with_alpha(opacity);
  cr->restore();
}

bool LeadingIconButton::draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (t_ < 1.0) paintIcon(cr, previous_, 1.0, 1.0 - curves::easeInOut.transform(t_));
  const double in = curves::easeOutCubic.transform(t_);
  // The eased value sets both size and opacity: at 0.5 the new icon is drawn at scale 0.92 + 0.08
  // * 0.5 = 0.96 and half opaque.
  paintIcon(cr, icon_, kStartScale + (1.0 - kStartScale) * in, in);
  return true;
}

}  // namespace lumarex::ui
