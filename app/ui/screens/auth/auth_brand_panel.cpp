/*
 * Paints a backdrop picture, darkens it and lays a centred column of icon, name and motto over it.
 * The constructor fetches the picture and builds the child widgets once. After that, on_draw
 * repaints the background for the panel's current size and ends by handing over to the box, so the
 * children land on top.
 */
#include "ui/screens/auth/auth_brand_panel.hpp"

#include <gdkmm/general.h>
#include <pangomm/attrlist.h>

#include <algorithm>

#include "themes/theme_css.hpp"
#include "ui/screens/auth/auth_screen_state.hpp"
#include "ui/widgets/auth_assets.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

namespace {
constexpr int kColumnWidth = 300;
constexpr int kIconSize = 88;
}  // namespace

AuthBrandPanel::AuthBrandPanel(LocaleScope& scope)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      backdrop_(authBackdropPicture()),
      column_(kColumnWidth, 12),
      icon_(authAppIcon(), kIconSize) {
  set_name("AuthBrandPanel");
  set_hexpand(true);
  set_vexpand(true);
  set_app_paintable(true);

  name_.set_name("AuthBrandPanel-name");
  name_.set_text("Lumarex");
  name_.set_justify(Gtk::JUSTIFY_CENTER);
  name_.set_line_wrap(true);
  name_.get_style_context()->add_class(textRoleClass("displaySmall"));
  Pango::AttrList bold;
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  bold.insert(weight);
  name_.set_attributes(bold);
  motto_.set_name("AuthBrandPanel-motto");
  motto_.set_justify(Gtk::JUSTIFY_CENTER);
  motto_.set_line_wrap(true);
  motto_.get_style_context()->add_class(textRoleClass("titleMedium"));
  bindLabel(scope, motto_, [&scope] { return catalogueOf(scope).appMotto(); });
  // Light on the darkened picture in every theme.
  styleWidget(name_, "label { color: #ffffff; }");
  styleWidget(motto_, "label { color: rgba(255, 255, 255, 0.82); }");

  column_.set_valign(Gtk::ALIGN_CENTER);
  column_.set_vexpand(true);
  column_.set_margin_start(24);
  column_.set_margin_end(24);
  column_.pack_start(icon_, false, false);
  column_.pack_start(name_, false, false);
  column_.pack_start(motto_, false, false);
  pack_start(column_, true, true);
  show_all();
}

bool AuthBrandPanel::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  cr->save();
  if (backdrop_) {
    // Scaled to cover, centred.
    const double scale = std::max(w / backdrop_->get_width(), h / backdrop_->get_height());
    // Covering takes the larger ratio, so one axis fits exactly and the other overflows equally on
    // both sides. A 1000 x 1000 picture in a 1300 x 800 panel gets max(1.3, 0.8) = 1.3 and starts
    // at y = (800 - 1300) / 2 = -250. The shift precedes the scale because it is in panel units.
    cr->translate((w - backdrop_->get_width() * scale) / 2, (h - backdrop_->get_height() * scale) / 2);
    cr->scale(scale, scale);
    Gdk::Cairo::set_source_pixbuf(cr, backdrop_, 0, 0);
    // The filter belongs to the current source pattern, so it has to follow the call that sets
    // that source.
    cairo_pattern_set_filter(cairo_get_source(cr->cobj()), CAIRO_FILTER_GOOD);
    cr->paint();
  } else {
    cr->set_source_rgb(0.06, 0.08, 0.16);
    cr->paint();
  }
  // Drops the picture's shift and scale; the gradient below runs from 0 to h in panel units.
  cr->restore();
  auto shade = Cairo::LinearGradient::create(0, 0, 0, h);
  shade->add_color_stop_rgba(0, 0, 0, 0, 0.30);
  shade->add_color_stop_rgba(1, 0, 0, 0, 0.70);
  cr->set_source(shade);
  cr->paint();
  return Gtk::Box::on_draw(cr);
}

}  // namespace lumarex::ui
