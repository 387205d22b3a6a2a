#pragma once

#include <vector>

#include "models/album_media_item.hpp"
#include "providers/neighbours/media_view_count_sink.hpp"

namespace lumarex::ui {

// The viewer's own copy of its items, the shown index and the view count:
// one view when it opens on an item, on each page change to another item
// and for the item that takes the place of a removed shown one. Nothing is
// counted without a sink (files opened from outside).
class MediaViewerItemList {
 public:
  // `initialIndex` is clamped into the list; an index outside it counts no
  // view.
  MediaViewerItemList(std::vector<AlbumMediaItem> items, int initialIndex, MediaViewCountSink* views);

  const std::vector<AlbumMediaItem>& items() const { return items_; }
  int count() const { return static_cast<int>(items_.size()); }
  int currentIndex() const { return current_; }
  const AlbumMediaItem& current() const { return items_[static_cast<std::size_t>(current_)]; }
  int indexOf(const std::string& id) const;

  // The pager settled on `index`; answers whether it is another item.
  bool showIndex(int index);
  // Replaces the entry with the same id; false when there is none.
  bool replaceItem(const AlbumMediaItem& item);

  enum class Removal {
    none,      // no entry with that id
    removed,   // gone; the index moved as needed
    lastItem,  // the only item: the viewer closes with an empty list
  };
  Removal removeItem(const AlbumMediaItem& item);

  void recordView(int index);

 private:
  std::vector<AlbumMediaItem> items_;
  int current_ = 0;
  MediaViewCountSink* views_;
};

}  // namespace lumarex::ui
