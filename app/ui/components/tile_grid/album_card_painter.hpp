#pragma once

#include <cairomm/context.h>
#include <gtkmm/widget.h>
#include <pangomm/layout.h>

#include <string>
#include <unordered_map>

#include "models/album.hpp"
#include "themes/color.hpp"

namespace lumarex::ui {

class LocalFileImagePainter;

// Paints one album card into a tile of the album grid: the accent gradient,
// the cover covering the tile, the shade, the play and shared marks, the
// title band and the highlight tint; in the list form the cover at 176 by
// 132 and the title beside it. Titles are set as plain text.
class AlbumCardPainter {
 public:
  AlbumCardPainter(Gtk::Widget& host, std::string sharedLabel);

  void setPrimary(Color primary) { primary_ = primary; }
  void paint(const Cairo::RefPtr<Cairo::Context>& cr, const Album& album, double width, double height,
             LocalFileImagePainter* cover, double scale, bool listMode, bool highlighted);

 private:
  void paintArtwork(const Cairo::RefPtr<Cairo::Context>& cr, const Album& album, double width, double height,
                    LocalFileImagePainter* cover, double scale, bool band);
  Glib::RefPtr<Pango::Layout> layoutFor(const std::string& text, int width, int pixelSize, bool bold, int lines);

  Gtk::Widget& host_;
  std::string sharedLabel_;
  Color primary_{0xFF3F51B5};
  std::unordered_map<std::string, Glib::RefPtr<Pango::Layout>> layouts_;
};

}  // namespace lumarex::ui
