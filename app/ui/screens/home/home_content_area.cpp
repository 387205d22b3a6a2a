/*
 * Draws a widget over a tinted background and lays an optional bar over its top. place() puts the
 * two borrowed widgets into an inner box and the overlay layer, and pushes the box down by the
 * bar's height. on_draw() paints the tint and then lets the overlay draw its children. paintBody()
 * gives the same picture without the bar, for a caller with its own Cairo context.
 */
#include "ui/screens/home/home_content_area.hpp"

#include <gtk/gtk.h>

#include "screen_logic/home/home_layout_rules.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

namespace {

Color blend(Color base, Color over, double alpha) {
  // Adding 0.5 before the cast rounds to the nearest step, since the cast alone cuts off. White
  // darkened by 0.24 gives 255 * 0.76 = 193.8, then 194.3, so 194 rather than 193.
  auto mix = [alpha](int b, int o) { return static_cast<int>(b * (1 - alpha) + o * alpha + 0.5); };
  return Color::fromArgb(255, mix(base.red(), over.red()), mix(base.green(), over.green()),
                         mix(base.blue(), over.blue()));
}

// GTK lets a widget have one parent at a time, so it must leave the old one before it is packed
// again.
void detach(Gtk::Widget* widget) {
  if (widget == nullptr) return;
  if (auto* parent = widget->get_parent()) parent->remove(*widget);
}

}  // namespace

Color homeContentTint(Color background, Color primary, bool dark) {
  return dark ? blend(background, Color(0xFF000000), 0.24) : blend(background, primary, 0.03);
}

HomeContentArea::HomeContentArea() : body_(Gtk::ORIENTATION_VERTICAL) {
  set_name("home-content-area");
  body_.set_hexpand(true);
  body_.set_vexpand(true);
  add(body_);
  body_.show();
}

void HomeContentArea::place(Gtk::Widget* content, Gtk::Widget* topBar) {
  // The second test catches a widget that another area has taken since: the pointer is the same
  // but its parent is no longer body_, so it has to be packed again.
  if (content != content_ || (content_ && content_->get_parent() != &body_)) {
    if (content_ && content_->get_parent() == &body_) body_.remove(*content_);
    content_ = content;
    if (content_) {
      detach(content_);
      body_.pack_start(*content_, true, true);
      content_->show();
    }
  }
  if (topBar != topBar_ || (topBar_ && topBar_->get_parent() != this)) {
    // A bar that already sits elsewhere is left there; taking it out here would pull it from its
    // new parent.
    if (topBar_ && topBar_->get_parent() == this) Gtk::Container::remove(*topBar_);
    topBar_ = topBar;
    if (topBar_) {
      detach(topBar_);
      topBar_->set_valign(Gtk::ALIGN_START);
      add_overlay(*topBar_);
      topBar_->show();
    }
  }
  body_.set_margin_top(topBar_ ? static_cast<int>(home::kTopBarHeight) : 0);
}

void HomeContentArea::setTinted(bool tinted) {
  if (tinted == tinted_) return;
  tinted_ = tinted;
  queue_draw();
}

Color HomeContentArea::tintColor() {
  return homeContentTint(themeColor(*this, "lumarex_background", Color(0xFFFFFFFF)),
                         themeColor(*this, "lumarex_primary", Color(0xFF3F51B5)), themeIsDark(*this));
}

void HomeContentArea::paintTint(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!tinted_) return;
  setSourceColor(cr, tintColor());
  cr->paint();
}

void HomeContentArea::paintBody(const Cairo::RefPtr<Cairo::Context>& cr) {
  paintTint(cr);
  if (!body_.get_visible() || !body_.get_mapped()) return;
  int x = 0;
  int y = 0;
  if (!body_.translate_coordinates(*this, 0, 0, x, y)) return;
  // The save and restore pair keeps the shift to the body's position out of the caller's later
  // drawing.
  cr->save();
  cr->translate(x, y);
  gtk_widget_draw(GTK_WIDGET(body_.gobj()), cr->cobj());
  cr->restore();
}

Gtk::Widget* HomeContentArea::shownTopBar() {
  return topBar_ && topBar_->get_parent() == this && topBar_->get_mapped() ? topBar_ : nullptr;
}

bool HomeContentArea::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  paintTint(cr);
  return Gtk::Overlay::on_draw(cr);
}

}  // namespace lumarex::ui
