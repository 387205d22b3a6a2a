/*
 * Draws the app's mark: a rounded icon of 40 by 40 beside the name and a motto from the catalogue.
 * The icon file is read once, at construction; a failed load passes an empty image on, and the
 * icon then fills its shape with the theme's primary colour.
 */
#include "ui/widgets/app_logo.hpp"

#include <gdkmm/general.h>
#include <pangomm/attrlist.h>

#include <algorithm>
#include <cmath>

#include "themes/theme_css.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

namespace {

Glib::RefPtr<Gdk::Pixbuf> loadIcon(const std::string& path) {
  try {
    return Gdk::Pixbuf::create_from_file(path);
  } catch (const Glib::Error&) {
    return {};
  }
}

// Runs clockwise from the top right corner; cairo joins each arc to the previous one with a
// straight edge. The radius must not exceed half the shorter side.
void roundedRect(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h, double r) {
  cr->begin_new_sub_path();
  cr->arc(w - r, r, r, -M_PI / 2, 0);
  cr->arc(w - r, h - r, r, 0, M_PI / 2);
  cr->arc(r, h - r, r, M_PI / 2, M_PI);
  cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

}  // namespace

AppLogo::Icon::Icon(Glib::RefPtr<Gdk::Pixbuf> image) : image_(std::move(image)) {
  set_size_request(40, 40);
  set_valign(Gtk::ALIGN_CENTER);
}

bool AppLogo::Icon::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  roundedRect(cr, 40, 40, 8);
  cr->clip();
  if (!image_) {
    setSourceColor(cr, themeColor(*this, "lumarex_primary"));
    cr->paint();
    return true;
  }
  // Scaled to cover, centred.
  const double scale = std::max(40.0 / image_->get_width(), 40.0 / image_->get_height());
  // The offset is in widget units, so it comes before the scaling. An image of 80 by 40 gets scale
  // 1 and moves by -20, which cuts 20 off each side.
  cr->translate((40 - image_->get_width() * scale) / 2, (40 - image_->get_height() * scale) / 2);
  cr->scale(scale, scale);
  Gdk::Cairo::set_source_pixbuf(cr, image_, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr->cobj()), CAIRO_FILTER_BEST);
  cr->paint();
  return true;
}

AppLogo::AppLogo(LocaleScope& scope, const std::string& iconPath) : AppLogo(scope, loadIcon(iconPath)) {}

AppLogo::AppLogo(LocaleScope& scope, Glib::RefPtr<Gdk::Pixbuf> icon)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12), icon_(std::move(icon)) {
  ensureComponentStyles();
  set_name("AppLogo");
  name_.set_text("Lumarex");
  name_.set_xalign(0.0f);
  name_.set_ellipsize(Pango::ELLIPSIZE_END);
  name_.get_style_context()->add_class(textRoleClass("titleLarge"));
  Pango::AttrList bold;
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  bold.insert(weight);
  name_.set_attributes(bold);
  motto_.set_xalign(0.0f);
  motto_.set_ellipsize(Pango::ELLIPSIZE_END);
  motto_.get_style_context()->add_class(textRoleClass("bodySmall"));
  motto_.get_style_context()->add_class(css_class::muted);
  // The callback keeps a reference to the scope, so the scope must outlive the binding.
  bindLabel(scope, motto_, [&scope] { return catalogueOf(scope).appMotto(); });
  texts_.set_valign(Gtk::ALIGN_CENTER);
  texts_.pack_start(name_, false, false);
  texts_.pack_start(motto_, false, false);
  pack_start(icon_, false, false);
  pack_start(texts_, true, true);
  show_all();
}

}  // namespace lumarex::ui
