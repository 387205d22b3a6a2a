/*
 * Paints a disc with a chevron entirely by itself, in place of the themed button, and takes its
 * tooltip and accessible name from one text function. The direction given at construction decides
 * the side, the text and which way the chevron points.
 */
#include "ui/features/viewer/media_viewer_navigation_button.hpp"

#include <numbers>

#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

MediaViewerNavigationButton::MediaViewerNavigationButton(LocaleScope& scope, bool next) : next_(next) {
  set_name(next ? "media-viewer-next" : "media-viewer-previous");
  set_size_request(kSize, kSize);
  set_halign(next ? Gtk::ALIGN_END : Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_CENTER);
  set_margin_start(24);
  set_margin_end(24);
  set_relief(Gtk::RELIEF_NONE);
  set_focus_on_click(false);
  set_app_paintable(true);
  // Captures next by value because the function may be called after the constructor has returned;
  // the scope is held by reference and has to be alive at each call.
  auto text = [&scope, next] {
    return next ? catalogueOf(scope).nextMediaAction() : catalogueOf(scope).previousMediaAction();
  };
  bindTooltip(scope, *this, text);
  bindAccessibleName(scope, *this, text);
}

bool MediaViewerNavigationButton::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  const bool enabled = is_sensitive();
  cr->save();
  cr->arc(w / 2, h / 2, std::min(w, h) / 2, 0, 2 * std::numbers::pi);
  cr->set_source_rgba(0, 0, 0, enabled ? 0.28 : 0.12);
  cr->fill();
  // The chevron, 30 pixels tall, stroked.
  const double half = 15.0 / 2;
  // Mirrors the horizontal offsets around the centre, so one path serves both directions: with 1
  // the tip lies right of the centre, with -1 left of it.
  const double dir = next_ ? 1 : -1;
  cr->move_to(w / 2 - dir * half / 2, h / 2 - half);
  cr->line_to(w / 2 + dir * half / 2, h / 2);
  cr->line_to(w / 2 - dir * half / 2, h / 2 + half);
  cr->set_line_width(3);
  cr->set_line_cap(Cairo::LINE_CAP_ROUND);
  cr->set_line_join(Cairo::LINE_JOIN_ROUND);
  cr->set_source_rgba(1, 1, 1, enabled ? 1 : 0.3);
  cr->stroke();
  cr->restore();
  // Ends the drawing here. The base class is not called, so no themed background, border or focus
  // mark is painted over the disc.
  return true;
}

}  // namespace lumarex::ui
