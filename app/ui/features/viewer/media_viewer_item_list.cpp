/*
 * Keeps the shown index valid while items are shown, replaced and removed, and passes the id of a
 * newly shown item to the sink. Items are found by id with a linear search, so of two entries with
 * the same id the first is the one changed.
 */
#include "ui/features/viewer/media_viewer_item_list.hpp"

#include <algorithm>

namespace lumarex::ui {

MediaViewerItemList::MediaViewerItemList(std::vector<AlbumMediaItem> items, int initialIndex, MediaViewCountSink* views)
    : items_(std::move(items)), views_(views) {
  // The empty case is kept apart because std::clamp needs its lower bound not above the upper one,
  // and count() - 1 would be -1.
  current_ = items_.empty() ? 0 : std::clamp(initialIndex, 0, count() - 1);
  // Takes the index as given, not the clamped one, so that recordView can turn down an index
  // outside the list.
  recordView(initialIndex);
}

int MediaViewerItemList::indexOf(const std::string& id) const {
  auto it = std::find_if(items_.begin(), items_.end(), [&](const AlbumMediaItem& i) { return i.id == id; });
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

bool MediaViewerItemList::showIndex(int index) {
  if (index < 0 || index >= count() || index == current_) return false;
  current_ = index;
  recordView(index);
  return true;
}

bool MediaViewerItemList::replaceItem(const AlbumMediaItem& item) {
  const int index = indexOf(item.id);
  if (index < 0) return false;
  items_[static_cast<std::size_t>(index)] = item;
  return true;
}

MediaViewerItemList::Removal MediaViewerItemList::removeItem(const AlbumMediaItem& item) {
  const int removed = indexOf(item.id);
  if (removed < 0) return Removal::none;
  // The entry is left in place here, so current() still has an item to refer to.
  if (count() == 1) return Removal::lastItem;
  items_.erase(items_.begin() + removed);
  const int was = current_;
  // Removing item 1 while 3 is shown gives 2, the same item in its new place. Removing the shown
  // item 4 of five gives 3, the new last one.
  current_ = removed < was ? was - 1 : std::min(was, count() - 1);
  if (removed == was) recordView(current_);
  return Removal::removed;
}

void MediaViewerItemList::recordView(int index) {
  if (views_ == nullptr || index < 0 || index >= count()) return;
  views_->recordView(items_[static_cast<std::size_t>(index)].id);
}

}  // namespace lumarex::ui
