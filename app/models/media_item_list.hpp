#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

#include "models/album_media_item.hpp"

namespace lumarex {

// An unmodifiable list of media items that a receiver may keep. It is made of
// shared, never-changed chunks, so a list that grows batch by batch hands out
// each longer list without copying the items already handed out: appending
// copies only the chunk pointers.
class MediaItemList {
 public:
  using Chunk = std::shared_ptr<const std::vector<AlbumMediaItem>>;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = AlbumMediaItem;
    using difference_type = std::ptrdiff_t;
    using pointer = const AlbumMediaItem*;
    using reference = const AlbumMediaItem&;

    const_iterator() = default;
    reference operator*() const { return (*(*chunks_)[chunk_])[index_]; }
    pointer operator->() const { return &**this; }
    const_iterator& operator++() {
      if (++index_ == (*chunks_)[chunk_]->size()) {
        ++chunk_;
        index_ = 0;
        skipEmpty();
      }
      return *this;
    }
    const_iterator operator++(int) {
      auto before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const { return chunk_ == other.chunk_ && index_ == other.index_; }

   private:
    friend class MediaItemList;
    const_iterator(const std::vector<Chunk>* chunks, std::size_t chunk) : chunks_(chunks), chunk_(chunk) {
      skipEmpty();
    }
    void skipEmpty() {
      while (chunks_ && chunk_ < chunks_->size() && (*chunks_)[chunk_]->empty()) ++chunk_;
    }
    const std::vector<Chunk>* chunks_ = nullptr;
    std::size_t chunk_ = 0;
    std::size_t index_ = 0;
  };

  MediaItemList() = default;
  explicit MediaItemList(std::vector<AlbumMediaItem> items) { *this = appended(std::move(items)); }

  // This list followed by `items`; this list stays as it is.
  MediaItemList appended(std::vector<AlbumMediaItem> items) const {
    MediaItemList longer;
    auto chunks = chunks_ ? std::make_shared<std::vector<Chunk>>(*chunks_) : std::make_shared<std::vector<Chunk>>();
    auto ends =
        ends_ ? std::make_shared<std::vector<std::size_t>>(*ends_) : std::make_shared<std::vector<std::size_t>>();
    chunks->push_back(std::make_shared<const std::vector<AlbumMediaItem>>(std::move(items)));
    ends->push_back(size() + chunks->back()->size());
    longer.chunks_ = std::move(chunks);
    longer.ends_ = std::move(ends);
    return longer;
  }

  std::size_t size() const { return ends_ && !ends_->empty() ? ends_->back() : 0; }
  bool empty() const { return size() == 0; }
  const AlbumMediaItem& operator[](std::size_t i) const;
  const_iterator begin() const { return chunks_ ? const_iterator(chunks_.get(), 0) : const_iterator(); }
  const_iterator end() const { return chunks_ ? const_iterator(chunks_.get(), chunks_->size()) : const_iterator(); }
  std::vector<AlbumMediaItem> toVector() const { return {begin(), end()}; }
  // How many shared chunks the list is made of.
  std::size_t chunkCount() const { return chunks_ ? chunks_->size() : 0; }
  // The shared chunks, in order.
  const std::vector<Chunk>& chunks() const {
    static const std::vector<Chunk> none;
    return chunks_ ? *chunks_ : none;
  }

 private:
  std::shared_ptr<const std::vector<Chunk>> chunks_;
  std::shared_ptr<const std::vector<std::size_t>> ends_;
};

}  // namespace lumarex
