#pragma once

#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <optional>

#include "models/album.hpp"
#include "screen_logic/layout/tile_layout.hpp"

namespace lumarex::ui {

// What a host asks of one album's view: the album, where its card was and
// how much room the host leaves around it.
struct AlbumViewRequest {
  Album album;
  // Where the album's card was, in window coordinates; the view grows out
  // of it.
  std::optional<TileRect> sourceRect;
  double horizontalPadding = 24;
  // The window's own top inset above the view's header.
  double topInset = 0;
  // Asked when the view closes itself: its close button, or a back request
  // (Escape, the mouse back button) it does not take for itself.
  std::function<void()> onClose;
};

// Builds the view for a request. Hosts (home) take one from their services,
// so they never reach the view's own services and tests can put a plain
// widget in its place.
using AlbumViewBuilder = std::function<std::unique_ptr<Gtk::Widget>(AlbumViewRequest)>;

}  // namespace lumarex::ui
