#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "models/album_media_item.hpp"
#include "models/media_item_list.hpp"

namespace lumarex {

// Media items in an order of their own over records that stay where they
// were made: blocks of records that are never changed once shared. Lists
// that hold the same records in other orders (a listing and its display
// order, a longer listing and the one before) share the blocks, so making
// one copies pointers, never a record. Safe to read from any thread.
class MediaItemOrder {
 public:
  using Block = std::shared_ptr<const std::vector<AlbumMediaItem>>;

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = AlbumMediaItem;
    using difference_type = std::ptrdiff_t;
    using pointer = const AlbumMediaItem*;
    using reference = const AlbumMediaItem&;

    const_iterator() = default;
    reference operator*() const { return **at_; }
    pointer operator->() const { return *at_; }
    reference operator[](difference_type n) const { return *at_[n]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) { return const_iterator(at_++); }
    const_iterator& operator--() {
      --at_;
      return *this;
    }
    const_iterator operator--(int) { return const_iterator(at_--); }
    const_iterator& operator+=(difference_type n) {
      at_ += n;
      return *this;
    }
    const_iterator& operator-=(difference_type n) {
      at_ -= n;
      return *this;
    }
    friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
    friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
    friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const_iterator a, const_iterator b) { return a.at_ - b.at_; }
    friend bool operator==(const_iterator a, const_iterator b) { return a.at_ == b.at_; }
    friend auto operator<=>(const_iterator a, const_iterator b) { return a.at_ <=> b.at_; }

   private:
    friend class MediaItemOrder;
    explicit const_iterator(const AlbumMediaItem* const* at) : at_(at) {}
    const AlbumMediaItem* const* at_ = nullptr;
  };

  MediaItemOrder() = default;
  // The records in their given order, in a block of their own.
  explicit MediaItemOrder(std::vector<AlbumMediaItem> items);
  explicit MediaItemOrder(Block block);
  // The scan's list in its order, over its own chunks.
  explicit MediaItemOrder(const MediaItemList& list);
  // `order` points into `blocks` only.
  MediaItemOrder(std::vector<const AlbumMediaItem*> order, std::vector<Block> blocks)
      : order_(std::move(order)), blocks_(std::move(blocks)) {}

  std::size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }
  const AlbumMediaItem& operator[](std::size_t i) const { return *order_[i]; }
  const AlbumMediaItem& front() const { return *order_.front(); }
  const AlbumMediaItem& back() const { return *order_.back(); }
  const_iterator begin() const { return const_iterator(order_.data()); }
  const_iterator end() const { return const_iterator(order_.data() + order_.size()); }
  // Where each record is, in order.
  const std::vector<const AlbumMediaItem*>& order() const { return order_; }
  // What keeps the records alive.
  const std::vector<Block>& blocks() const { return blocks_; }

  // A copy of the records, for a caller that keeps values.
  std::vector<AlbumMediaItem> toVector() const { return {begin(), end()}; }

  // How many of the records are photos and how many videos, when the maker
  // of the order counted them already; none otherwise.
  struct KindCounts {
    std::int64_t photos = 0;
    std::int64_t videos = 0;
    bool operator==(const KindCounts&) const = default;
  };
  const std::optional<KindCounts>& kindCounts() const { return kindCounts_; }
  // Only for counts of exactly these records.
  void setKindCounts(KindCounts counts) { kindCounts_ = counts; }

 private:
  std::vector<const AlbumMediaItem*> order_;
  std::vector<Block> blocks_;
  std::optional<KindCounts> kindCounts_;
};

// The blocks of both, each once.
std::vector<MediaItemOrder::Block> joinedBlocks(const std::vector<MediaItemOrder::Block>& a,
                                                const std::vector<MediaItemOrder::Block>& b);

// A shared, unmodifiable MediaItemOrder, held like a shared pointer and
// compared by identity: two handles are equal when they hold the same list
// (or none). Made from a vector of records, a handle holds them in their
// order.
class SharedMediaItems {
 public:
  SharedMediaItems() = default;
  SharedMediaItems(std::nullptr_t) {}
  SharedMediaItems(std::shared_ptr<const MediaItemOrder> order) : order_(std::move(order)) {}
  SharedMediaItems(std::shared_ptr<const std::vector<AlbumMediaItem>> items)
      : order_(items ? std::make_shared<const MediaItemOrder>(std::move(items)) : nullptr) {}
  SharedMediaItems(std::shared_ptr<std::vector<AlbumMediaItem>> items)
      : SharedMediaItems(std::shared_ptr<const std::vector<AlbumMediaItem>>(std::move(items))) {}
  SharedMediaItems(std::vector<AlbumMediaItem> items)
      : order_(std::make_shared<const MediaItemOrder>(std::move(items))) {}
  explicit SharedMediaItems(MediaItemOrder order) : order_(std::make_shared<const MediaItemOrder>(std::move(order))) {}

  const MediaItemOrder& operator*() const { return *order_; }
  const MediaItemOrder* operator->() const { return order_.get(); }
  const MediaItemOrder* get() const { return order_.get(); }
  explicit operator bool() const { return order_ != nullptr; }
  friend bool operator==(const SharedMediaItems&, const SharedMediaItems&) = default;

 private:
  std::shared_ptr<const MediaItemOrder> order_;
};

}  // namespace lumarex
