/*
 * Builds orders of media items as pointers into shared blocks, and merges the block lists of two
 * orders so that a new order over both can keep its records alive. Pointers and blocks are filled
 * together, because a pointer is valid only while its block is held.
 */
#include "models/shared_media_items.hpp"

#include <algorithm>
#include <unordered_set>

namespace lumarex {

MediaItemOrder::MediaItemOrder(std::vector<AlbumMediaItem> items)
    : MediaItemOrder(std::make_shared<const std::vector<AlbumMediaItem>>(std::move(items))) {}

MediaItemOrder::MediaItemOrder(Block block) {
  if (!block) return;
  order_.reserve(block->size());
  for (const AlbumMediaItem& item : *block) order_.push_back(&item);
  // Moving the shared pointer leaves the records in place, so the addresses just taken stay good.
  blocks_.push_back(std::move(block));
}

MediaItemOrder::MediaItemOrder(const MediaItemList& list) {
  order_.reserve(list.size());
  for (const auto& chunk : list.chunks()) {
    if (chunk->empty()) continue;
    for (const AlbumMediaItem& item : *chunk) order_.push_back(&item);
    blocks_.push_back(chunk);
  }
}

std::vector<MediaItemOrder::Block> joinedBlocks(const std::vector<MediaItemOrder::Block>& a,
                                                const std::vector<MediaItemOrder::Block>& b) {
  std::vector<MediaItemOrder::Block> joined;
  joined.reserve(a.size() + b.size());
  std::unordered_set<const void*> seen;
  seen.reserve(a.size() + b.size());
  for (const auto* from : {&a, &b}) {
    for (const auto& block : *from) {
      // Blocks {X, Y} and {Y, Z} join as X, Y, Z: compared by address, first place kept, null
      // skipped.
      if (block && seen.insert(block.get()).second) joined.push_back(block);
    }
  }
  return joined;
}

}  // namespace lumarex
