/*
 * Finds an item by binary search over the chunks' running totals.
 */
#include "models/media_item_list.hpp"

#include <algorithm>
#include <stdexcept>

namespace lumarex {

const AlbumMediaItem& MediaItemList::operator[](std::size_t i) const {
  if (i >= size()) throw std::out_of_range("MediaItemList index");
  // The first end above i also skips empty chunks: with ends 3, 3, 5, index 3 is chunk 2, offset
  // 0.
  const auto chunk = std::upper_bound(ends_->begin(), ends_->end(), i) - ends_->begin();
  const std::size_t start = chunk == 0 ? 0 : (*ends_)[chunk - 1];
  return (*(*chunks_)[chunk])[i - start];
}

}  // namespace lumarex
