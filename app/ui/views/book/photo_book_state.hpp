#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "models/album_media_item.hpp"
#include "screen_logic/book/book_model.hpp"
#include "screen_logic/book/page_turn.hpp"

namespace lumarex::ui {

// The book's listing, its picture pages, the shown page and the turn.
// Videos stay in the listing (they are handed on and returned) but never
// become pages.
class PhotoBookState {
 public:
  explicit PhotoBookState(std::vector<AlbumMediaItem> items);

  static std::vector<AlbumMediaItem> photoPages(const std::vector<AlbumMediaItem>& items);

  const std::vector<AlbumMediaItem>& items() const { return items_; }
  const std::vector<AlbumMediaItem>& pages() const { return pages_; }
  // Adopts a new listing; the page index is clamped into its pages.
  void setItems(std::vector<AlbumMediaItem> items);
  // Puts a changed record in place of the one with its id; false when the
  // book has no such item.
  bool replaceItem(const AlbumMediaItem& item);

  const AlbumMediaItem* pageAt(int index) const;
  // The position of the page's item in the whole listing; none for the
  // title and empty pages.
  std::optional<std::size_t> listingIndexOfPage(int index) const;

  BookModel& book() { return book_; }
  const BookModel& book() const { return book_; }
  PageTurnMotion& motion() { return motion_; }
  const PageTurnMotion& motion() const { return motion_; }

  bool wroteNewFile = false;

 private:
  std::vector<AlbumMediaItem> items_;
  std::vector<AlbumMediaItem> pages_;
  BookModel book_;
  PageTurnMotion motion_;
};

}  // namespace lumarex::ui
