/*
 * Builds a fixed column of icon, title and description in white tones, centred in the space it is
 * given. The texts come from functions handed to bindLabel, which look up the catalogue in the
 * scope when called, so the scope is captured by reference and has to be alive whenever a text is
 * asked for.
 */
#include "ui/features/viewer/media_viewer_failure.hpp"

#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

MediaViewerFailure::MediaViewerFailure(LocaleScope& scope) : MaxWidthBox(kMaxWidth, 12) {
  set_name("media-viewer-failure");
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  for (auto margin : {&Gtk::Widget::set_margin_start, &Gtk::Widget::set_margin_end, &Gtk::Widget::set_margin_top,
                      &Gtk::Widget::set_margin_bottom})
    (this->*margin)(24);
  icon_.set_from_icon_name("image-missing-symbolic", Gtk::ICON_SIZE_DIALOG);
  icon_.set_pixel_size(44);
  icon_.override_color(Gdk::RGBA("rgba(255,255,255,0.7)"));
  title_.set_name("media-viewer-failure-title");
  title_.override_color(Gdk::RGBA("#ffffff"));
  Pango::AttrList bold;
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  bold.insert(weight);
  title_.set_attributes(bold);
  description_.override_color(Gdk::RGBA("rgba(255,255,255,0.74)"));
  for (Gtk::Label* label : {&title_, &description_}) {
    label->set_line_wrap(true);
    label->set_justify(Gtk::JUSTIFY_CENTER);
    // Caps the natural width of a wrapping label at about 48 characters, so that a long
    // translation breaks into lines instead of asking for one wide line.
    label->set_max_width_chars(48);
  }
  bindLabel(scope, title_, [&scope] { return catalogueOf(scope).mediaLoadFailedTitle(); });
  bindLabel(scope, description_, [&scope] { return catalogueOf(scope).mediaLoadFailedDescription(); });
  pack_start(icon_, false, false);
  pack_start(title_, false, false);
  pack_start(description_, false, false);
  show_all_children();
}

}  // namespace lumarex::ui
