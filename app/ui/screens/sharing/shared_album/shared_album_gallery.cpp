/*
 * Lays tiles out by hand in a fixed container, with positions worked out from the gallery's width.
 * setMedia matches new items to the tiles already there, then calls place; a change of width calls
 * place again from an idle step. tiles_ holds the order that the index arithmetic relies on, and
 * placedWidth_ remembers the width last laid out.
 */
#include "ui/screens/sharing/shared_album/shared_album_gallery.hpp"

#include <glibmm/main.h>

#include <algorithm>
#include <cmath>

namespace lumarex::ui {

// Rounding the column count up keeps a tile within kMaxTile. A width of 1000 leaves 976 usable;
// 984 / 228 is 4.3, so 5 columns, and (976 - 32) / 5 gives tiles of 188.8. A width of 24 or less
// still gives one column, with a tile of 0.
GalleryGeometry GalleryGeometry::forWidth(int width) {
  GalleryGeometry geometry;
  const double usable = std::max(0, width - 2 * kPadding);
  geometry.columns = std::max(1, static_cast<int>(std::ceil((usable + kSpacing) / (kMaxTile + kSpacing))));
  geometry.tile = std::max(0.0, (usable - kSpacing * (geometry.columns - 1)) / geometry.columns);
  return geometry;
}

double GalleryGeometry::x(std::size_t index) const {
  return kPadding + static_cast<double>(index % static_cast<std::size_t>(columns)) * (tile + kSpacing);
}

double GalleryGeometry::y(std::size_t index) const {
  return kPadding + static_cast<double>(index / static_cast<std::size_t>(columns)) * (tile + kSpacing);
}

// The row count rounds up, so 7 items in 5 columns take 2 rows. Zero rows are handled apart
// because rows - 1 is unsigned and would wrap.
double GalleryGeometry::height(std::size_t count) const {
  const std::size_t rows = (count + static_cast<std::size_t>(columns) - 1) / static_cast<std::size_t>(columns);
  return rows == 0 ? 2 * kPadding : 2 * kPadding + rows * tile + (rows - 1) * kSpacing;
}

SharedAlbumGallery::SharedAlbumGallery(RemoteImageLoader& images, std::function<void()> onBroken,
                                       std::function<void(const SharedAlbumItem&)> onOpen)
    : images_(images), onBroken_(std::move(onBroken)), onOpen_(std::move(onOpen)) {
  set_name("shared-album-gallery");
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  grid_.set_name("shared-album-grid");
  add(grid_);
  show_all();
}

void SharedAlbumGallery::setMedia(const std::vector<SharedAlbumItem>& media) {
  // A multimap, because two items may share an address; erasing a tile once it is taken keeps it
  // from being placed twice. Reuse needs the whole item to be equal, not just the address, and
  // items without an address get a new tile.
  std::multimap<std::string, SharedAlbumTile*> kept;
  for (SharedAlbumTile* tile : tiles_) kept.emplace(tile->address(), tile);
  std::vector<SharedAlbumTile*> tiles;
  for (const SharedAlbumItem& item : media) {
    const std::string address = sharedAlbumTileAddress(item);
    auto found = address.empty() ? kept.end() : kept.find(address);
    if (found != kept.end() && found->second->item() == item) {
      tiles.push_back(found->second);
      kept.erase(found);
      continue;
    }
    auto* tile = Gtk::manage(new SharedAlbumTile(images_, item, onBroken_, onOpen_));
    grid_.put(*tile, 0, 0);
    tiles.push_back(tile);
  }
  for (auto& [address, tile] : kept) grid_.remove(*tile);
  tiles_ = std::move(tiles);
  // If the gallery has no real width yet, place returns early and this value makes the next
  // allocation lay the tiles out.
  placedWidth_ = -1;
  place();
}

void SharedAlbumGallery::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::ScrolledWindow::on_size_allocate(allocation);
  // Placing the tiles asks for new sizes and so can cause another allocation; stopping at an
  // unchanged width keeps that from going round forever.
  if (allocation.get_width() == placedWidth_) return;
  // Sizes change in the next step, never inside this allocation.
  Glib::signal_idle().connect_once([this, alive = life_.token()] {
    if (alive) place();
  });
}

void SharedAlbumGallery::place() {
  const int width = get_allocated_width();
  if (width <= 1) return;
  placedWidth_ = width;
  geometry_ = GalleryGeometry::forWidth(width);
  // Rounded down, so a tile of 188.8 becomes 188 and does not grow into the spacing.
  const int side = static_cast<int>(std::floor(geometry_.tile));
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    tiles_[i]->set_size_request(side, side);
    grid_.move(*tiles_[i], static_cast<int>(std::round(geometry_.x(i))), static_cast<int>(std::round(geometry_.y(i))));
  }
  grid_.set_size_request(-1, static_cast<int>(std::ceil(geometry_.height(tiles_.size()))));
}

}  // namespace lumarex::ui
