#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "models/album_media_item.hpp"

namespace lumarex::ui {

// What the viewer (and the photo book) hand back when they close: the item
// list as it was at that moment, in the viewer's order (removed items are
// absent, changed items stand as their new records under the same id, no
// item is ever added), and whether an edit wrote a new file that is not in
// the list. Built only by the closing step; the list is a copy that neither
// later changes in the viewer nor the opener can reach.
//
// An opener drops the items whose id is absent, replaces the changed ones,
// and reloads its listing when `wroteNewFile`. A route that ends without a
// result changes nothing.
class MediaViewerRouteResult {
 public:
  MediaViewerRouteResult(std::vector<AlbumMediaItem> items, bool wroteNewFile)
      : items_(std::make_shared<const std::vector<AlbumMediaItem>>(std::move(items))), wroteNewFile_(wroteNewFile) {}

  const std::vector<AlbumMediaItem>& items() const { return *items_; }
  bool wroteNewFile() const { return wroteNewFile_; }

 private:
  std::shared_ptr<const std::vector<AlbumMediaItem>> items_;
  bool wroteNewFile_;
};

}  // namespace lumarex::ui
