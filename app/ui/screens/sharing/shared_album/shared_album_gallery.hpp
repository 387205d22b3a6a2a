#pragma once

#include <gtkmm/fixed.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/generation.hpp"
#include "models/sharing/shared_album_contents.hpp"
#include "services/remote_image/remote_image_loader.hpp"
#include "ui/screens/sharing/shared_album/shared_album_tile.hpp"

namespace lumarex::ui {

// Where the tiles of a grid `width` wide go: square tiles at most
// `kMaxTile` wide, as many columns as fit, `kPadding` around and `kSpacing`
// between them.
struct GalleryGeometry {
  static constexpr int kPadding = 12;
  static constexpr int kSpacing = 8;
  static constexpr int kMaxTile = 220;

  int columns = 1;
  double tile = 0;

  static GalleryGeometry forWidth(int width);
  // The top-left corner of tile `index`.
  double x(std::size_t index) const;
  double y(std::size_t index) const;
  double height(std::size_t count) const;
};

// The public album's media as a scrolling grid of tiles in the answer's
// order. Tiles are kept by their address across new contents, so only a
// tile whose address changed is made anew (and loads again).
class SharedAlbumGallery : public Gtk::ScrolledWindow {
 public:
  SharedAlbumGallery(RemoteImageLoader& images, std::function<void()> onBroken,
                     std::function<void(const SharedAlbumItem&)> onOpen);

  void setMedia(const std::vector<SharedAlbumItem>& media);
  // The tiles in order.
  const std::vector<SharedAlbumTile*>& tiles() const { return tiles_; }
  const GalleryGeometry& geometry() const { return geometry_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void place();

  RemoteImageLoader& images_;
  std::function<void()> onBroken_;
  std::function<void(const SharedAlbumItem&)> onOpen_;
  Gtk::Fixed grid_;
  std::vector<SharedAlbumTile*> tiles_;
  GalleryGeometry geometry_;
  int placedWidth_ = -1;
  LifeGuard life_;
};

}  // namespace lumarex::ui
