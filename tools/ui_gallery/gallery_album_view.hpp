#pragma once

#include <memory>
#include <string>

#include "ui_gallery/gallery_grid_view.hpp"

// The gallery's album view: one folder opened as an album of the real
// library (its boxes in a temporary folder), loaded as the app loads it;
// or the full-screen viewer on that album's items.
namespace lumarex::gallery {

struct AlbumViewOptions {
  // The album's folder; its parent stands in for the albums folder.
  std::string dir;
  std::string language = "en";
  // The viewer on the album's first item instead of the album view.
  bool viewer = false;
  // For the viewer: each page captioned with this text and the file's name
  // (none when empty), and the corner-menu chrome instead of the bar.
  std::string caption;
  bool cornerMenu = false;
};

// None when the folder is not a readable album.
std::unique_ptr<GridViewDemo> makeAlbumViewDemo(const AlbumViewOptions& options);

}  // namespace lumarex::gallery
