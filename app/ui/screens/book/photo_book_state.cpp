/*
 * Keeps the whole listing and a filtered copy of its images side by side, and gives the book model
 * the number of images as its page count. Each change of the listing filters it again, so a page
 * index counts images alone while a listing index counts the other media too.
 */
#include "ui/screens/book/photo_book_state.hpp"

namespace lumarex::ui {

PhotoBookState::PhotoBookState(std::vector<AlbumMediaItem> items) {
  setItems(std::move(items));
}

std::vector<AlbumMediaItem> PhotoBookState::photoPages(const std::vector<AlbumMediaItem>& items) {
  std::vector<AlbumMediaItem> pages;
  for (const AlbumMediaItem& item : items)
    if (item.type == AlbumMediaType::image) pages.push_back(item);
  return pages;
}

void PhotoBookState::setItems(std::vector<AlbumMediaItem> items) {
  items_ = std::move(items);
  pages_ = photoPages(items_);
  book_.setPageCount(static_cast<int>(pages_.size()));
}

bool PhotoBookState::replaceItem(const AlbumMediaItem& item) {
  for (AlbumMediaItem& entry : items_) {
    if (entry.id != item.id) continue;
    entry = item;
    pages_ = photoPages(items_);
    book_.setPageCount(static_cast<int>(pages_.size()));
    return true;
  }
  return false;
}

const AlbumMediaItem* PhotoBookState::pageAt(int index) const {
  if (index < 0 || index >= static_cast<int>(pages_.size())) return nullptr;
  return &pages_[static_cast<std::size_t>(index)];
}

// Matches by id: with a non-image first and two images after it, page 1 is listing entry 2.
std::optional<std::size_t> PhotoBookState::listingIndexOfPage(int index) const {
  const AlbumMediaItem* page = pageAt(index);
  if (!page) return std::nullopt;
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].id == page->id) return i;
  return std::nullopt;
}

}  // namespace lumarex::ui
