#pragma once

#include <gtkmm/widget.h>

#include <cstddef>
#include <memory>
#include <string>

// The gallery's listings: a generated album of many items, or a grid of
// generated albums, in one of the grid layouts, for looking at the tile
// canvas and for screenshots.
namespace lumarex::gallery {

struct GridViewOptions {
  // "grid": an album's media; "albums": the album grid.
  std::string view = "grid";
  std::size_t items = 10000;
  // "list", "standard", "masonry", "masonry_width" or "masonry_mixed".
  std::string layout = "standard";
  // Pictures to repeat over the items; without one the tiles keep their
  // placeholders.
  std::string folder;
  std::string language = "en";
};

class GridViewDemo {
 public:
  virtual ~GridViewDemo() = default;
  virtual Gtk::Widget& widget() = 0;
  // Whether the pictures of the visible tiles have been decoded.
  virtual bool picturesReady() const = 0;
};

// None when the layout name is unknown or the folder cannot be read.
std::unique_ptr<GridViewDemo> makeGridViewDemo(const GridViewOptions& options);

bool isGridLayoutName(const std::string& name);

}  // namespace lumarex::gallery
