/*
 * Turns perceptual hashes into groups of look-alike pictures, each with the copy to keep in front.
 * Pictures with a usable hash become entries numbered in input order, and three passes (equal
 * hashes, shared bands, bursts within an album) feed pairs into one disjoint set. Its sets of two
 * or more become the groups, which are then ordered inside and among themselves. The same keeper
 * rule serves the stand-alone sort, and a last step, run on finished groups, takes out items that
 * exact groups already keep.
 */
#include "services/intelligence/similar_media_finder.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <numeric>
#include <string_view>
#include <unordered_set>

#include "core/utf16.hpp"

namespace lumarex {

using namespace near_duplicates;

namespace {

// Union-find over entry indexes, halving paths as it goes; the root of the
// larger set wins, the first one's at equal sizes.
class DisjointSet {
 public:
  explicit DisjointSet(std::size_t n) : parent_(n), size_(n, 1) { std::iota(parent_.begin(), parent_.end(), 0u); }

  std::uint32_t find(std::uint32_t i) {
    while (parent_[i] != i) {
      // Points `i` at its grandparent. With the chain 3-2-1-0, find(3) hangs 3 on 1, steps to 1,
      // finds 0 and stops; a root is its own parent, so this never steps past it.
      parent_[i] = parent_[parent_[i]];
      i = parent_[i];
    }
    return i;
  }
  void unite(std::uint32_t a, std::uint32_t b) {
    std::uint32_t rootA = find(a);
    std::uint32_t rootB = find(b);
    // Going on with equal roots would double the size of the set.
    if (rootA == rootB) return;
    if (size_[rootA] < size_[rootB]) std::swap(rootA, rootB);
    parent_[rootB] = rootA;
    size_[rootA] += size_[rootB];
  }
  bool connected(std::uint32_t a, std::uint32_t b) { return find(a) == find(b); }
  // Right only for a root: an index that was hung under another keeps its old size.
  std::uint32_t sizeOfRoot(std::uint32_t root) const { return size_[root]; }

 private:
  std::vector<std::uint32_t> parent_;
  std::vector<std::uint32_t> size_;
};

// A member of a band bucket, with its bits beside it so that the pairs of a
// bucket are measured without reaching into the entries.
struct BucketMember {
  std::uint64_t bits = 0;
  std::uint32_t entry = 0;
};

std::optional<PixelSize> sizeOf(const PixelSizeById* sizes, const std::string& id) {
  if (!sizes) return std::nullopt;
  const auto it = sizes->find(id);
  if (it == sizes->end()) return std::nullopt;
  return it->second;
}

// -1 stands for an unknown or non-positive size, below any real count. Widening before the product
// keeps 50000 x 50000 (2.5 billion) from overflowing a 32-bit int.
std::int64_t pixelsOf(const PixelSizeById* sizes, const std::string& id) {
  const auto size = sizeOf(sizes, id);
  if (!size || size->width <= 0 || size->height <= 0) return -1;
  return std::int64_t{size->width} * size->height;
}

// The first difference decides: 4000 x 3000 goes before 2000 x 1500 even when its file is smaller.
// The path and id come last so that the order does not depend on the input unless both are equal.
bool keeperBefore(const AlbumMediaItem& a, const AlbumMediaItem& b, const PixelSizeById* pixelSizeById) {
  const auto pixelsA = pixelsOf(pixelSizeById, a.id);
  const auto pixelsB = pixelsOf(pixelSizeById, b.id);
  if (pixelsA != pixelsB) return pixelsA > pixelsB;
  if (a.sizeBytes != b.sizeBytes) return a.sizeBytes > b.sizeBytes;
  if (a.takenAt && b.takenAt && *a.takenAt != *b.takenAt) return *a.takenAt < *b.takenAt;
  if (a.takenAt.has_value() != b.takenAt.has_value()) return a.takenAt.has_value();
  const auto lengthA = utf16::length(a.path);
  const auto lengthB = utf16::length(b.path);
  if (lengthA != lengthB) return lengthA < lengthB;
  if (const int order = utf16::compare(a.path, b.path); order != 0) return order < 0;
  return utf16::less(a.id, b.id);
}

std::int64_t removableBytes(const std::vector<AlbumMediaItem>& items) {
  std::int64_t total = 0;
  // Starts at 1 because the first item stays, so the keeper must already be in front; an empty
  // list gives 0.
  for (std::size_t i = 1; i < items.size(); ++i) total += items[i].sizeBytes;
  return total;
}

}  // namespace

bool aspectRatiosAgree(const std::optional<PixelSize>& a, const std::optional<PixelSize>& b) {
  if (!a || !b) return true;
  if (a->width <= 0 || a->height <= 0 || b->width <= 0 || b->height <= 0) return true;
  const double ra = double(a->width) / a->height;
  const double rb = double(b->width) / b->height;
  // 4000 x 3000 (1.333) and 3000 x 2000 (1.5) disagree, as 1.333 * 1.1 is about 1.467. A picture
  // and its quarter turn (1.333 and 0.75) disagree too.
  return std::max(ra, rb) <= std::min(ra, rb) * kAspectTolerance;
}

std::vector<AlbumMediaItem> nearDuplicateKeeperFirst(std::vector<AlbumMediaItem> items,
                                                     const PixelSizeById* pixelSizeById) {
  std::stable_sort(items.begin(), items.end(), [pixelSizeById](const AlbumMediaItem& a, const AlbumMediaItem& b) {
    return keeperBefore(a, b, pixelSizeById);
  });
  return items;
}

std::vector<SimilarMediaGroup> groupNearDuplicates(const std::vector<AlbumMediaItem>& items, const HashById& hashById,
                                                   const PixelSizeById* pixelSizeById) {
  // The hex text of a hash and its 64 bits correspond one to one, so hashes
  // are matched by their bits.
  std::vector<const AlbumMediaItem*> entries;
  // Runs parallel to `entries`: bits[i] is the hash of entries[i], so both are pushed together.
  std::vector<std::uint64_t> bits;
  entries.reserve(std::min(items.size(), hashById.size()));
  bits.reserve(entries.capacity());
  for (const auto& item : items) {
    const auto it = hashById.find(item.id);
    if (it == hashById.end()) continue;
    const int ones = it->second.bitCount();
    // A hash with 61 ones has 3 zeros and is skipped; one with 5 ones is used.
    if (std::min(ones, 64 - ones) <= kFlatBits) continue;
    entries.push_back(&item);
    bits.push_back(it->second.bits());
  }
  if (entries.size() < 2) return {};
  const auto n = static_cast<std::uint32_t>(entries.size());

  // Who is joined depends only on which pairs are compared, never on the
  // order: a pair is compared at most once it is needed, and the distance,
  // the cheaper test, goes before the look-up of the two sets.
  DisjointSet set(n);
  // Joins two entries when their hashes are near and their shapes agree. The XOR has a one for
  // each differing bit. Only the pair itself is measured, so a group can hold hashes further
  // apart: with A-B and B-C 6 bits apart, A and C may differ in 12.
  const auto consider = [&](std::uint32_t a, std::uint32_t b, std::uint64_t bitsA, std::uint64_t bitsB) {
    if (std::popcount(bitsA ^ bitsB) > kMaxDistance) return;
    if (set.connected(a, b)) return;
    if (aspectRatiosAgree(sizeOf(pixelSizeById, entries[a]->id), sizeOf(pixelSizeById, entries[b]->id))) {
      set.unite(a, b);
    }
  };

  // Identical hashes join at once; the first entry of each hash goes on as
  // its representative.
  std::vector<std::uint32_t> representatives;
  {
    std::vector<std::uint32_t> byBits(n);
    std::iota(byBits.begin(), byBits.end(), 0u);
    // Puts equal hashes side by side, the smallest index first, which makes that index the
    // representative of its run.
    std::sort(byBits.begin(), byBits.end(),
              [&](std::uint32_t a, std::uint32_t b) { return bits[a] != bits[b] ? bits[a] < bits[b] : a < b; });
    for (std::size_t k = 0; k < byBits.size();) {
      std::size_t end = k + 1;
      while (end < byBits.size() && bits[byBits[end]] == bits[byBits[k]]) set.unite(byBits[k], byBits[end++]);
      // The members of a run were united without `consider`, so shapes are not compared among
      // them; in the band pass the representative's size speaks for the run.
      representatives.push_back(byBits[k]);
      k = end;
    }
    // Back from hash order to entry order, which the bucket members inherit.
    std::sort(representatives.begin(), representatives.end());
  }

  // Band buckets, keyed by position and band (18 bits), laid out one after
  // the other by counting; members in entry order.
  {
    // Four positions of 65,536 band values each, 262,144 keys.
    constexpr std::size_t kKeys = std::size_t{4} << 16;
    const auto keyOf = [](std::uint64_t value, std::uint32_t p) {
      // Position 0 is the top 16 bits. For 0x0001000200030004 and p = 2 the shift is 16, the band
      // is 3 and the key 131072 + 3. Keeping the position in the key stops equal bands at
      // different places from meeting.
      return static_cast<std::uint32_t>((p << 16) | ((value >> (48 - 16 * p)) & 0xffffu));
    };
    // Counts go one slot late so that the running sum turns them into offsets: buckets of 2, 0 and
    // 3 give 0, 2, 2, 5, and bucket `key` spans starts[key] to starts[key + 1].
    std::vector<std::uint32_t> starts(kKeys + 1, 0);
    for (const auto i : representatives) {
      for (std::uint32_t p = 0; p < 4; ++p) ++starts[keyOf(bits[i], p) + 1];
    }
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    std::vector<BucketMember> members(starts.back());
    // The write positions advance as members are placed, so they are a copy; `starts` is still
    // needed to read the buckets.
    std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
    for (const auto i : representatives) {
      for (std::uint32_t p = 0; p < 4; ++p) members[next[keyOf(bits[i], p)]++] = {bits[i], i};
    }
    for (std::size_t key = 0; key < kKeys; ++key) {
      const std::size_t size = starts[key + 1] - starts[key];
      // A bucket of 200 costs 19,900 comparisons; a larger one is passed over whole, and its pairs
      // can still meet in another band or in a burst.
      if (size < 2 || size > kMaxBucket) continue;
      const BucketMember* bucket = members.data() + starts[key];
      for (std::size_t x = 0; x < size; ++x) {
        for (std::size_t y = x + 1; y < size; ++y)
          consider(bucket[x].entry, bucket[y].entry, bucket[x].bits, bucket[y].bits);
      }
    }
  }

  // Bursts: every dated entry of an album against the next ones within 3 s.
  std::vector<std::vector<std::uint32_t>> albums;
  {
    // The keys view the album ids inside the caller's items, which outlive this map.
    std::unordered_map<std::string_view, std::size_t> albumIndex;
    for (std::uint32_t i = 0; i < n; ++i) {
      if (!entries[i]->takenAt) continue;
      // albums.size() is the index a new album is about to get; for a known album the stored index
      // stays.
      const auto [it, added] = albumIndex.emplace(entries[i]->albumId, albums.size());
      if (added) albums.emplace_back();
      albums[it->second].push_back(i);
    }
  }
  for (auto& album : albums) {
    // The burst loop stops at the first entry that is too late, so it needs ascending times. Only
    // dated entries were put in, hence the unchecked dereferences.
    std::stable_sort(album.begin(), album.end(), [&](std::uint32_t a, std::uint32_t b) {
      const auto& ta = *entries[a]->takenAt;
      const auto& tb = *entries[b]->takenAt;
      if (ta != tb) return ta < tb;
      return utf16::less(entries[a]->id, entries[b]->id);
    });
    for (std::size_t k = 0; k < album.size(); ++k) {
      const auto start = *entries[album[k]]->takenAt;
      for (std::size_t l = k + 1; l < album.size() && l - k <= std::size_t(kBurstLookAhead); ++l) {
        // Exactly 3 s still counts. Shots at 0, 2 and 4 s compare as 0-2 and 2-4, so the first and
        // last can join only through another picture.
        if ((*entries[album[l]]->takenAt - start).count() > kBurstMicroseconds) break;
        consider(album[k], album[l], bits[album[k]], bits[album[l]]);
      }
    }
  }

  // Groups of two or more in the order of their smallest index, members
  // ascending.
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  // The group number of each root, `kNone` until its first member is met; walking the entries
  // upwards gives the order of groups and members.
  std::vector<std::uint32_t> groupOfRoot(n, kNone);
  std::vector<std::vector<std::uint32_t>> members;
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto root = set.find(i);
    if (set.sizeOfRoot(root) < 2) continue;
    if (groupOfRoot[root] == kNone) {
      groupOfRoot[root] = static_cast<std::uint32_t>(members.size());
      members.emplace_back().reserve(set.sizeOfRoot(root));
    }
    members[groupOfRoot[root]].push_back(i);
  }

  struct Built {
    SimilarMediaGroup group;
    // Whether all members have the same bits; such groups are listed first, whatever their bytes.
    bool singleHash = false;
  };
  std::vector<Built> built;
  built.reserve(members.size());
  std::vector<const AlbumMediaItem*> ordered;
  for (const auto& group : members) {
    ordered.clear();
    bool singleHash = true;
    for (const auto i : group) {
      ordered.push_back(entries[i]);
      singleHash = singleHash && bits[i] == bits[group.front()];
    }
    // Sorts pointers, so that items are copied only once, in their final order.
    std::stable_sort(ordered.begin(), ordered.end(), [pixelSizeById](const AlbumMediaItem* a, const AlbumMediaItem* b) {
      return keeperBefore(*a, *b, pixelSizeById);
    });
    Built& made = built.emplace_back();
    made.group.kind = SimilarityKind::nearIdentical;
    made.group.items.reserve(ordered.size());
    for (const auto* item : ordered) made.group.items.push_back(*item);
    // Needs the keeper in front: items of 5, 3 and 2 MB in that order give 5 MB.
    made.group.reclaimableBytes = removableBytes(made.group.items);
    made.singleHash = singleHash;
  }
  std::vector<std::uint32_t> order(built.size());
  std::iota(order.begin(), order.end(), 0u);
  // Sorts indexes and leaves the built groups in place; each index occurs once, so each group can
  // be moved out below.
  std::stable_sort(order.begin(), order.end(), [&built](std::uint32_t x, std::uint32_t y) {
    const Built& a = built[x];
    const Built& b = built[y];
    if (a.singleHash != b.singleHash) return a.singleHash;
    if (a.group.reclaimableBytes != b.group.reclaimableBytes)
      return a.group.reclaimableBytes > b.group.reclaimableBytes;
    return utf16::less(a.group.items.front().id, b.group.items.front().id);
  });
  std::vector<SimilarMediaGroup> out;
  out.reserve(built.size());
  for (const auto x : order) out.push_back(std::move(built[x].group));
  return out;
}

std::vector<SimilarMediaGroup> withoutExactKeepers(std::vector<SimilarMediaGroup> nearGroups,
                                                   const std::vector<SimilarMediaGroup>& exactGroups) {
  // With no exact groups the near groups pass through untouched, without the size check below.
  if (exactGroups.empty()) return nearGroups;
  std::unordered_set<std::string> keepers;
  for (const auto& group : exactGroups) {
    if (!group.items.empty()) keepers.insert(group.items.front().id);
  }
  std::vector<SimilarMediaGroup> out;
  for (auto& group : nearGroups) {
    if (group.items.empty()) continue;
    // The first item stays even if an exact group keeps it too, since it is not up for removal.
    // Near group A, B, C with exact group B, D becomes A, C.
    std::vector<AlbumMediaItem> kept = {group.items.front()};
    for (std::size_t i = 1; i < group.items.size(); ++i) {
      if (!keepers.contains(group.items[i].id)) kept.push_back(group.items[i]);
    }
    if (kept.size() < 2) continue;
    // Counted anew because items may have gone, and before `kept` is moved from in the next
    // statement.
    const auto bytes = removableBytes(kept);
    out.push_back({group.kind, std::move(kept), bytes});
  }
  return out;
}

}  // namespace lumarex
