#pragma once

#include <gtkmm/drawingarea.h>

#include <string>

#include "ui/widgets/local_file_image.hpp"

namespace lumarex::ui {

// A path around a square of `side` at the origin with rounded corners.
void roundedSquarePath(const Cairo::RefPtr<Cairo::Context>& cr, double side, double radius);

// An album's square thumbnail in the sidebar (20 pixels in the desktop
// column, 38 in the drawer): a tile of the highest surface container with a
// folder icon, and over it the album's preview file through the thumbnail and
// decoded-image caches once it arrives. Rows off screen are never drawn, so
// they ask for nothing.
class SidebarAlbumThumbnail : public Gtk::DrawingArea {
 public:
  SidebarAlbumThumbnail(LocalImageViewServices services, int side);

  // "" shows the folder tile alone.
  void setPath(const std::string& path);
  const std::string& path() const { return painter_.path(); }
  LocalFileImagePainter::Shows shows() const { return painter_.lastShown(); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void paintTile(const Cairo::RefPtr<Cairo::Context>& cr, double side);

  LocalFileImagePainter painter_;
  guint tick_ = 0;
};

}  // namespace lumarex::ui
