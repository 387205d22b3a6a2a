/*
 * Keeps a box's live entries sorted by key in one array, so that a lookup is a binary search.
 * Entries and looked-up keys both become probes carrying the key's leading bytes as two integers,
 * and the same comparisons on probes serve sorting, searching and merging. Loading sorts a file's
 * frames and keeps the final state of each key; later changes go through a batch that hands back
 * its own undo. Entries point at frame bytes they do not own.
 */
#include "storage/box_store/box_index.hpp"

#include <algorithm>
#include <cstring>

#include "storage/box_store/box_codec.hpp"

namespace lumarex {

// The order of keys, as the entries hold it and as a looked-up key gives it.
struct BoxKeyProbe {
  // An integer key sits in `high` with `low` left at 0; a text key fills both.
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  std::string_view text;
  bool isText = false;
  bool plain = false;

  static BoxKeyProbe of(const BoxEntry& e) { return {e.high_, e.low_, e.keyText(), e.isText_, e.plain_}; }
  static BoxKeyProbe of(const BoxKey& key);
};

namespace {

// The first byte becomes the most significant, so comparing two results as integers compares the
// bytes in order: "ab" padded with zeros gives 0x6162000000000000.
std::uint64_t bigEndian(const unsigned char* bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | bytes[i];
  return v;
}

// Zero-padded first 16 bytes: for texts without bytes at or above 0xEE, byte
// order is the key order, and a shorter text sorts before its extensions.
void prefixOf(std::string_view text, std::uint64_t& high, std::uint64_t& low, bool& plain) {
  unsigned char head[16] = {};
  std::memcpy(head, text.data(), std::min<std::size_t>(text.size(), 16));
  high = bigEndian(head);
  low = bigEndian(head + 8);
  // UTF-16 sorts surrogate pairs below U+E000, but in UTF-8 their lead bytes start at 0xF0, above
  // the 0xEE that begins U+E000. Without bytes from 0xEE up, both orders agree.
  plain = std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xEE; });
}

bool keyLess(const BoxKeyProbe& a, const BoxKeyProbe& b) {
  if (a.isText != b.isText) return b.isText;
  if (!a.isText) return a.high < b.high;
  if (a.plain && b.plain) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    // With equal heads, two texts this short can differ only in trailing zero bytes, as "a" and
    // "a\0" do, so length decides.
    if (a.text.size() <= 16 && b.text.size() <= 16) return a.text.size() < b.text.size();
    return a.text < b.text;
  }
  return boxTextLess(a.text, b.text);
}

bool keyEqual(const BoxKeyProbe& a, const BoxKeyProbe& b) {
  if (a.isText != b.isText || a.high != b.high || a.low != b.low) return false;
  if (!a.isText) return true;
  return a.text.size() == b.text.size() && (a.text.size() <= 16 || a.text == b.text);
}

bool entryLess(const BoxEntry& a, const BoxEntry& b) {
  return keyLess(BoxKeyProbe::of(a), BoxKeyProbe::of(b));
}

}  // namespace

BoxKeyProbe BoxKeyProbe::of(const BoxKey& key) {
  BoxKeyProbe probe;
  if (const auto* number = std::get_if<std::uint32_t>(&key)) {
    probe.high = *number;
    return probe;
  }
  probe.isText = true;
  // A view into the caller's key, which must outlive the probe.
  probe.text = std::get<std::string>(key);
  prefixOf(probe.text, probe.high, probe.low, probe.plain);
  return probe;
}

BoxEntry::BoxEntry(std::string_view frame, std::uint64_t offset) : offset(offset), frame_(frame.data()) {
  length = static_cast<std::uint32_t>(frame.size());
  const auto key = boxcodec::frameKey(frame);
  isText_ = key.isText;
  if (key.isText) {
    // Fits one byte because a stored text key has at most 255 bytes.
    keyLength_ = static_cast<std::uint8_t>(key.text.size());
    prefixOf(key.text, high_, low_, plain_);
  } else {
    high_ = key.number;
  }
}

BoxKey BoxEntry::key() const {
  if (isText_) return std::string(keyText());
  return static_cast<std::uint32_t>(high_);
}

const BoxValue& BoxEntry::value() const {
  // Writes a mutable field without locking, so two threads must not make the first call on one
  // entry together.
  if (!decoded_) decoded_ = std::make_shared<const BoxValue>(copyValue());
  return *decoded_;
}

BoxValue BoxEntry::copyValue() const {
  if (decoded_) return *decoded_;
  auto value = boxcodec::decodeFrameValue(frame());
  return value ? std::move(*value) : BoxValue();
}

void BoxEntry::keepValue(BoxValue value) {
  decoded_ = std::make_shared<const BoxValue>(std::move(value));
}

BoxEntry BoxIndex::deletion(std::string_view frame, std::uint64_t offset) {
  BoxEntry entry(frame, offset);
  entry.dropped_ = true;
  return entry;
}

BoxIndex BoxIndex::fromFrames(Entries frames, std::size_t& superseded) {
  // One sort by key, then by place in the file, instead of a tree insertion
  // per frame; each key's frames then replay in file order.
  std::sort(frames.begin(), frames.end(), [](const BoxEntry& a, const BoxEntry& b) {
    const auto pa = BoxKeyProbe::of(a);
    const auto pb = BoxKeyProbe::of(b);
    if (keyLess(pa, pb)) return true;
    if (keyLess(pb, pa)) return false;
    // std::sort may reorder equal keys, so the offset has to break the tie for the last frame to
    // win.
    return a.offset < b.offset;
  });
  superseded = 0;
  std::size_t kept = 0;
  std::size_t i = 0;
  while (i < frames.size()) {
    std::size_t j = i + 1;
    const auto key = BoxKeyProbe::of(frames[i]);
    while (j < frames.size() && keyEqual(key, BoxKeyProbe::of(frames[j]))) ++j;
    // A frame supersedes only when the key is present at that point: a put
    // over an entry, or a deletion of one.
    bool present = false;
    // Put, put, delete, delete, put counts 2: the second put and the first delete each hit a
    // present key, the second delete and the last put do not.
    for (std::size_t k = i; k < j; ++k) {
      if (present) ++superseded;
      present = !frames[k].dropped_;
    }
    if (present) frames[kept++] = std::move(frames[j - 1]);
    i = j;
  }
  // Erasing rather than resizing, since an entry has no default constructor.
  frames.erase(frames.begin() + static_cast<std::ptrdiff_t>(kept), frames.end());
  BoxIndex index;
  index.entries_ = std::move(frames);
  return index;
}

const BoxEntry* BoxIndex::find(const BoxKey& key) const {
  const auto probe = BoxKeyProbe::of(key);
  auto it = std::lower_bound(entries_.begin(), entries_.end(), probe,
                             [](const BoxEntry& e, const BoxKeyProbe& p) { return keyLess(BoxKeyProbe::of(e), p); });
  if (it == entries_.end() || !keyEqual(BoxKeyProbe::of(*it), probe)) return nullptr;
  // Points into the array, so it is good only until the index next changes.
  return &*it;
}

std::vector<BoxIndex::Change> BoxIndex::apply(std::vector<Change> changes) {
  std::sort(changes.begin(), changes.end(),
            [](const Change& a, const Change& b) { return entryLess(a.entry, b.entry); });
  std::vector<Change> before;
  before.reserve(changes.size());
  std::vector<BoxEntry> added;
  bool dropped = false;
  for (auto& change : changes) {
    const auto probe = BoxKeyProbe::of(change.entry);
    auto it = std::lower_bound(entries_.begin(), entries_.end(), probe,
                               [](const BoxEntry& e, const BoxKeyProbe& p) { return keyLess(BoxKeyProbe::of(e), p); });
    const bool found = it != entries_.end() && !it->dropped_ && keyEqual(BoxKeyProbe::of(*it), probe);
    if (found) {
      // The old entry takes its decoded value along, so an undo restores that too. Its frame bytes
      // must stay alive as long as the answer may be applied.
      before.push_back(Change{std::move(*it), true});
      if (change.live) {
        *it = std::move(change.entry);
      } else {
        // A moved-from entry keeps its key, so later searches still see the
        // order; the slot goes once every change is placed.
        it->dropped_ = true;
        dropped = true;
      }
    } else {
      // Only the key of what was absent is needed to put it back.
      BoxEntry absent(change.entry.frame(), change.entry.offset);
      before.push_back(Change{std::move(absent), false});
      // Held back so the array does not shift during the loop. The changes were sorted, so `added`
      // is sorted as well, which the merge below relies on.
      if (change.live) added.push_back(std::move(change.entry));
    }
  }
  if (dropped) std::erase_if(entries_, [](const BoxEntry& e) { return e.dropped_; });
  if (added.size() == 1) {
    auto at = std::lower_bound(entries_.begin(), entries_.end(), added.front(), entryLess);
    entries_.insert(at, std::move(added.front()));
  } else if (!added.empty()) {
    // Measured after the erase, as it marks where the old entries end: 1, 4, 9 with 2, 7 appended
    // has its middle at 3 and merges to 1, 2, 4, 7, 9.
    const auto middle = static_cast<std::ptrdiff_t>(entries_.size());
    entries_.insert(entries_.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    std::inplace_merge(entries_.begin(), entries_.begin() + middle, entries_.end(), entryLess);
  }
  return before;
}

std::vector<BoxEntry*> BoxIndex::inFileOrder() {
  std::vector<BoxEntry*> out;
  out.reserve(entries_.size());
  // These addresses go stale once the array grows, shrinks or is reordered.
  for (auto& entry : entries_) out.push_back(&entry);
  std::sort(out.begin(), out.end(), [](const BoxEntry* a, const BoxEntry* b) { return a->offset < b->offset; });
  return out;
}

void BoxIndex::relocate(BoxEntry& entry, const char* frame, std::uint64_t offset) {
  // Key, length and decoded value stay as they are, so the new bytes must be the same frame. Key
  // order does not depend on the offset, so the array stays sorted.
  entry.frame_ = frame;
  entry.offset = offset;
}

}  // namespace lumarex
