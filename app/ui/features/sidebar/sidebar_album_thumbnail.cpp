/*
 * Draws an album tile in layers: a rounded square with a folder icon, then the preview image
 * clipped to the same shape. The painter holds the path and the fade state, and asks for a redraw
 * through the callback given to it at construction. While a fade runs, a frame tick keeps the
 * widget redrawing.
 */
#include "ui/features/sidebar/sidebar_album_thumbnail.hpp"

#include <gdkmm/general.h>

#include "ui/features/sidebar/symbolic_icon.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

namespace {
constexpr double kRadius = 4;
}  // namespace

void roundedSquarePath(const Cairo::RefPtr<Cairo::Context>& cr, double side, double radius) {
  // Starts without a current point, so no stray line joins an earlier path to the first arc. The
  // arcs then run from the top right corner clockwise.
  cr->begin_new_sub_path();
  cr->arc(side - radius, radius, radius, -M_PI / 2, 0);
  cr->arc(side - radius, side - radius, radius, 0, M_PI / 2);
  cr->arc(radius, side - radius, radius, M_PI / 2, M_PI);
  cr->arc(radius, radius, radius, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

SidebarAlbumThumbnail::SidebarAlbumThumbnail(LocalImageViewServices services, int side)
    : painter_(services, [this] { queue_draw(); }) {
  set_name("sidebar-album-thumbnail");
  set_size_request(side, side);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  // paintTile() already supplies the background, so the painter needn't.
  painter_.setPaintsPlaceholder(false);
  painter_.setThumbnailSide(resolveThumbnailSide(side, side, 1.0));
}

void SidebarAlbumThumbnail::setPath(const std::string& path) {
  if (path == painter_.path()) return;
  painter_.setPath(path);
  queue_draw();
}

void SidebarAlbumThumbnail::paintTile(const Cairo::RefPtr<Cairo::Context>& cr, double side) {
  setSourceColor(cr, themeColor(*this, "lumarex_surface_highest", Color(0xFFE0E0E0)));
  roundedSquarePath(cr, side, kRadius);
  cr->fill();
  // A 38 pixel tile gets an 18 pixel icon at offset 10, a 20 pixel tile a 12 pixel icon at offset
  // 4.
  const int icon = side > 30 ? 18 : 12;
  Glib::RefPtr<Gdk::Pixbuf> pixbuf = loadSymbolicIcon(*this, "folder-symbolic", icon);
  if (!pixbuf) return;
  Gdk::Cairo::set_source_pixbuf(cr, pixbuf, (side - icon) / 2.0, (side - icon) / 2.0);
  cr->paint_with_alpha(0.7);
}

bool SidebarAlbumThumbnail::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double side = std::min(get_allocated_width(), get_allocated_height());
  paintTile(cr, side);
  if (painter_.path().empty()) return true;
  cr->save();
  roundedSquarePath(cr, side, kRadius);
  cr->clip();
  painter_.paint(cr, side, side, get_scale_factor());
  cr->restore();
  // A nonzero tick_ keeps a second callback from being added. The tick queues a draw before
  // testing the fade, so the finished image is drawn too, and then clears tick_ so that a later
  // fade can start again.
  if (painter_.fading() && !tick_) {
    tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
      queue_draw();
      if (painter_.fading()) return true;
      tick_ = 0;
      return false;
    });
  }
  return true;
}

}  // namespace lumarex::ui
