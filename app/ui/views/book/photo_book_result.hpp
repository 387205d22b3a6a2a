#pragma once

#include <vector>

#include "models/album_media_item.hpp"

namespace lumarex::ui {

// What the book hands back when it closes: the listing as it is then (so the
// opener drops removed items and takes changed ones) and whether an edit
// wrote a new file (so it reloads). The viewer's route answers the same two
// fields.
struct PhotoBookResult {
  std::vector<AlbumMediaItem> items;
  bool wroteNewFile = false;
};

}  // namespace lumarex::ui
