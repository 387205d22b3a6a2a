/*
 * Draws one album item as a square and turns a primary click into a call of onOpen_. The
 * constructor settles the look once, from the item's address and its video flag: a remote picture,
 * with a play badge for a video, or a plain square with a sign. The item and address do not change
 * afterwards, which lets the gallery compare them to decide whether a tile can be kept.
 */
#include "ui/screens/sharing/shared_album/shared_album_tile.hpp"

#include <gtkmm/box.h>

#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {
namespace {

void ensureTileStyles() {
  static bool added = false;
  if (added) return;
  added = addScreenStyleSheet(
      ".shared-album-play { color: #ffffff; -gtk-icon-shadow: 0 1px 3px rgba(0, 0, 0, 0.6); }\n"
      ".shared-album-plain { background-color: @lumarex_surface_highest; border-radius: 8px; }\n");
}

}  // namespace

std::string sharedAlbumTileAddress(const SharedAlbumItem& item) {
  if (item.thumbnailUrl && !item.thumbnailUrl->empty()) return *item.thumbnailUrl;
  if (item.previewUrl && !item.previewUrl->empty()) return *item.previewUrl;
  return {};
}

// The address is computed from item_, not from the parameter, which has been moved from by then;
// this needs item_ to be declared before address_.
SharedAlbumTile::SharedAlbumTile(RemoteImageLoader& images, SharedAlbumItem item, std::function<void()> onBroken,
                                 std::function<void(const SharedAlbumItem&)> onOpen)
    : item_(std::move(item)), address_(sharedAlbumTileAddress(item_)), onOpen_(std::move(onOpen)) {
  ensureTileStyles();
  set_name("shared-album-tile-" + item_.id);
  // The event box then has an input-only window: it catches events but paints no background behind
  // the picture's rounded corners.
  set_visible_window(false);
  // The tile takes the clicks, not the picture inside it.
  set_above_child(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  if (address_.empty()) {
    auto* plain = Gtk::manage(new Gtk::Box());
    plain->set_name(get_name() + "-plain");
    plain->get_style_context()->add_class("shared-album-plain");
    auto* sign = Gtk::manage(new Gtk::Image());
    sign->set_from_icon_name(item_.isVideo ? "video-x-generic-symbolic" : "image-x-generic-symbolic",
                             Gtk::ICON_SIZE_DIALOG);
    sign->get_style_context()->add_class("lumarex-muted");
    plain->pack_start(*sign, true, true);
    overlay_.add(*plain);
  } else {
    picture_ = Gtk::manage(new RemoteImage(
        images, address_, RemoteImageOptions{.onBroken = std::move(onBroken), .cornerRadius = kCornerRadius}));
    overlay_.add(*picture_);
  }
  // The plain square of a video already carries the film sign, so the badge goes only over a
  // picture.
  if (item_.isVideo && !address_.empty()) {
    auto* badge = Gtk::manage(new Gtk::Image());
    badge->set_name(get_name() + "-play");
    badge->set_from_icon_name("media-playback-start-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
    badge->get_style_context()->add_class("shared-album-play");
    badge->set_halign(Gtk::ALIGN_END);
    badge->set_valign(Gtk::ALIGN_END);
    badge->set_margin_end(6);
    badge->set_margin_bottom(6);
    overlay_.add_overlay(*badge);
    overlay_.set_overlay_pass_through(*badge, true);
  }
  add(overlay_);
  show_all();
}

bool SharedAlbumTile::on_button_release_event(GdkEventButton* event) {
  // Other buttons are left for handlers further up. A primary click counts as handled even when
  // the item has no preview and nothing opens.
  if (event->button != 1) return false;
  // An item without a preview has nothing to show full screen.
  if (item_.previewUrl && !item_.previewUrl->empty() && onOpen_) onOpen_(item_);
  return true;
}

}  // namespace lumarex::ui
