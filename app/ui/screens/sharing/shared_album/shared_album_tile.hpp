#pragma once

#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <string>

#include "models/sharing/shared_album_contents.hpp"
#include "services/remote_image/remote_image_loader.hpp"
#include "ui/widgets/remote_image.hpp"

namespace lumarex::ui {

// The address a public album's item shows in the grid: its thumbnail, else
// its preview; empty with neither.
std::string sharedAlbumTileAddress(const SharedAlbumItem& item);

// One square of the public album's grid: the item's picture scaled to cover
// it with rounded corners, a play badge on a video, a film or picture sign
// on a plain square when the item has no address, the broken sign when its
// picture cannot be shown. A click opens the item when it has a preview.
// Named "shared-album-tile-<id>".
class SharedAlbumTile : public Gtk::EventBox {
 public:
  static constexpr double kCornerRadius = 8;

  SharedAlbumTile(RemoteImageLoader& images, SharedAlbumItem item, std::function<void()> onBroken,
                  std::function<void(const SharedAlbumItem&)> onOpen);

  const SharedAlbumItem& item() const { return item_; }
  const std::string& address() const { return address_; }
  // The picture, none for a plain square.
  RemoteImage* picture() { return picture_; }

 protected:
  bool on_button_release_event(GdkEventButton* event) override;

 private:
  SharedAlbumItem item_;
  std::string address_;
  std::function<void(const SharedAlbumItem&)> onOpen_;
  Gtk::Overlay overlay_;
  RemoteImage* picture_ = nullptr;
};

}  // namespace lumarex::ui
