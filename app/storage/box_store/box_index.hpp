#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "storage/box_store/box_value.hpp"
#include "storage/box_store/large_memory.hpp"

namespace lumarex {

// One entry of an open box: where its frame's bytes are, in memory (held by
// the box) and in the data file. The key is read from the frame; the value is
// decoded from it when first asked for, so opening a box builds no values.
class BoxEntry {
 public:
  // `frame` must have passed boxcodec::checkFrame (or come from appendFrame)
  // and outlive the entry.
  BoxEntry(std::string_view frame, std::uint64_t offset);
  BoxEntry(BoxEntry&&) noexcept = default;
  BoxEntry& operator=(BoxEntry&&) noexcept = default;

  BoxKey key() const;
  // Decoded on first use and kept until the entry changes.
  const BoxValue& value() const;
  // The value without keeping a decoded copy.
  BoxValue copyValue() const;
  // Keeps the value the frame was made from, so that reads answer exactly
  // what was put (integers beyond 2^53 travel as reals in the file).
  void keepValue(BoxValue value);
  std::string_view frame() const { return {frame_, length}; }
  // The decoded value when there is one; never changed once made, so it may
  // be shared with another thread.
  std::shared_ptr<const BoxValue> decodedValue() const { return decoded_; }

  std::uint64_t offset = 0;  // of its frame in the data file
  std::uint32_t length = 0;  // of its frame

 private:
  friend class BoxIndex;
  friend struct BoxKeyProbe;

  std::string_view keyText() const { return {frame_ + 6, keyLength_}; }

  // The key's order at a glance: its first 16 bytes, big-endian, so most
  // comparisons never touch the frame.
  std::uint64_t high_ = 0;
  std::uint64_t low_ = 0;
  const char* frame_ = nullptr;
  bool isText_ = false;
  bool plain_ = false;  // no byte that UTF-16 order sorts apart from byte order
  std::uint8_t keyLength_ = 0;
  bool dropped_ = false;  // a deletion while loading, an erased slot while applying
  mutable std::shared_ptr<const BoxValue> decoded_;
};

// A box's live entries in key order, in one array: integer keys by value,
// then text keys by UTF-16 code units.
class BoxIndex {
 public:
  using Entries = std::vector<BoxEntry, LargeAllocator<BoxEntry>>;
  using const_iterator = Entries::const_iterator;

  // What one key should hold after a change: `entry` when `live`, nothing
  // otherwise (the entry then only names the key).
  struct Change {
    BoxEntry entry;
    bool live = true;
  };

  BoxIndex() = default;

  // From every frame of a data file in file order, deletions included;
  // answers the index and how many frames a later frame replaced or deleted.
  static BoxIndex fromFrames(Entries frames, std::size_t& superseded);
  // Marks a frame handed to fromFrames as a deletion.
  static BoxEntry deletion(std::string_view frame, std::uint64_t offset);

  const BoxEntry* find(const BoxKey& key) const;
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  void clear() { entries_.clear(); }

  // Makes each named key (each at most once) hold what its change says, in one
  // pass over the array. Answers what those keys held before; applying the
  // answer puts the index back as it was.
  std::vector<Change> apply(std::vector<Change> changes);

  // Every entry, ordered by where its frame is in the data file.
  std::vector<BoxEntry*> inFileOrder();
  // Points an entry at a copy of its frame, at a new place in the file.
  static void relocate(BoxEntry& entry, const char* frame, std::uint64_t offset);

 private:
  Entries entries_;
};

}  // namespace lumarex
