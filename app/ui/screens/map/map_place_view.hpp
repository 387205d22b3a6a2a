#pragma once

#include <functional>
#include <string>
#include <vector>

#include "models/album_media_item.hpp"
#include "ui/screens/utility/utility_media_view_content.hpp"

namespace lumarex::ui {

// The page of an opened pin: its photographs in the utility media grid,
// titled like the pin's label. It keeps only their ids, so the grid shows
// the library as it is now: photographs moved or deleted since the map was
// drawn are left out.
struct MapPlaceView {
  std::string title;
  std::vector<AlbumMediaItem> items;

  // The grid's configuration; `windowWidth` sets the side padding.
  UtilityMediaViewConfig config(LocaleScope& scope, std::function<void()> onClose, int windowWidth) const;
};

}  // namespace lumarex::ui
