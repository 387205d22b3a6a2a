#include "services/intelligence/similar_media_finder.hpp"

#include <algorithm>
#include <map>
#include <numeric>
#include <unordered_set>

#include "core/utf16.hpp"

namespace lumarex {

using namespace near_duplicates;

namespace {

class DisjointSet {
 public:
  explicit DisjointSet(std::size_t n) : parent_(n), size_(n, 1) { std::iota(parent_.begin(), parent_.end(), 0); }

  std::size_t find(std::size_t i) {
    while (parent_[i] != i) {
      parent_[i] = parent_[parent_[i]];
      i = parent_[i];
    }
    return i;
  }
  void unite(std::size_t a, std::size_t b) {
    std::size_t rootA = find(a);
    std::size_t rootB = find(b);
    if (rootA == rootB) return;
    if (size_[rootA] < size_[rootB]) std::swap(rootA, rootB);
    parent_[rootB] = rootA;
    size_[rootA] += size_[rootB];
  }
  bool connected(std::size_t a, std::size_t b) { return find(a) == find(b); }

 private:
  std::vector<std::size_t> parent_;
  std::vector<std::size_t> size_;
};

// The hex text of a hash and its 64 bits correspond one to one, so hashes
// are matched by their bits.
struct Entry {
  const AlbumMediaItem* item = nullptr;
  PerceptualHash hash;
};

std::optional<PixelSize> sizeOf(const PixelSizeById* sizes, const std::string& id) {
  if (!sizes) return std::nullopt;
  const auto it = sizes->find(id);
  if (it == sizes->end()) return std::nullopt;
  return it->second;
}

std::int64_t pixelsOf(const PixelSizeById* sizes, const std::string& id) {
  const auto size = sizeOf(sizes, id);
  if (!size || size->width <= 0 || size->height <= 0) return -1;
  return std::int64_t{size->width} * size->height;
}

std::int64_t removableBytes(const std::vector<AlbumMediaItem>& items) {
  std::int64_t total = 0;
  for (std::size_t i = 1; i < items.size(); ++i) total += items[i].sizeBytes;
  return total;
}

}  // namespace

bool aspectRatiosAgree(const std::optional<PixelSize>& a, const std::optional<PixelSize>& b) {
  if (!a || !b) return true;
  if (a->width <= 0 || a->height <= 0 || b->width <= 0 || b->height <= 0) return true;
  const double ra = double(a->width) / a->height;
  const double rb = double(b->width) / b->height;
  return std::max(ra, rb) <= std::min(ra, rb) * kAspectTolerance;
}

std::vector<AlbumMediaItem> nearDuplicateKeeperFirst(std::vector<AlbumMediaItem> items,
                                                     const PixelSizeById* pixelSizeById) {
  std::stable_sort(items.begin(), items.end(), [pixelSizeById](const AlbumMediaItem& a, const AlbumMediaItem& b) {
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
  });
  return items;
}

std::vector<SimilarMediaGroup> groupNearDuplicates(const std::vector<AlbumMediaItem>& items, const HashById& hashById,
                                                   const PixelSizeById* pixelSizeById) {
  std::vector<Entry> entries;
  for (const auto& item : items) {
    const auto it = hashById.find(item.id);
    if (it == hashById.end()) continue;
    const int ones = it->second.bitCount();
    if (std::min(ones, 64 - ones) <= kFlatBits) continue;
    entries.push_back({&item, it->second});
  }
  if (entries.size() < 2) return {};

  DisjointSet set(entries.size());
  const auto consider = [&](std::size_t a, std::size_t b) {
    if (set.connected(a, b)) return;
    if (entries[a].hash.distanceTo(entries[b].hash) > kMaxDistance) return;
    if (aspectRatiosAgree(sizeOf(pixelSizeById, entries[a].item->id), sizeOf(pixelSizeById, entries[b].item->id))) {
      set.unite(a, b);
    }
  };

  // Identical hashes join at once; one representative per hash goes on.
  std::vector<std::size_t> representatives;
  {
    std::unordered_map<std::uint64_t, std::size_t> firstWithHash;
    firstWithHash.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto [it, added] = firstWithHash.emplace(entries[i].hash.bits(), i);
      if (added) {
        representatives.push_back(i);
      } else {
        set.unite(it->second, i);
      }
    }
  }

  // Band buckets, visited in the order their keys were first made.
  std::vector<std::vector<std::size_t>> buckets;
  {
    std::unordered_map<std::uint32_t, std::size_t> bucketOfKey;
    for (const auto i : representatives) {
      const auto bands = entries[i].hash.bands();
      for (std::uint32_t p = 0; p < 4; ++p) {
        const std::uint32_t key = (p << 16) | bands[p];
        const auto [it, added] = bucketOfKey.emplace(key, buckets.size());
        if (added) buckets.emplace_back();
        buckets[it->second].push_back(i);
      }
    }
  }
  for (const auto& bucket : buckets) {
    if (bucket.size() < 2 || bucket.size() > kMaxBucket) continue;
    for (std::size_t x = 0; x < bucket.size(); ++x) {
      for (std::size_t y = x + 1; y < bucket.size(); ++y) consider(bucket[x], bucket[y]);
    }
  }

  // Bursts: every dated entry of an album against the next ones within 3 s.
  std::vector<std::vector<std::size_t>> albums;
  {
    std::unordered_map<std::string, std::size_t> albumIndex;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!entries[i].item->takenAt) continue;
      const auto [it, added] = albumIndex.emplace(entries[i].item->albumId, albums.size());
      if (added) albums.emplace_back();
      albums[it->second].push_back(i);
    }
  }
  for (auto& album : albums) {
    std::stable_sort(album.begin(), album.end(), [&](std::size_t a, std::size_t b) {
      const auto& ta = *entries[a].item->takenAt;
      const auto& tb = *entries[b].item->takenAt;
      if (ta != tb) return ta < tb;
      return utf16::less(entries[a].item->id, entries[b].item->id);
    });
    for (std::size_t k = 0; k < album.size(); ++k) {
      const auto start = *entries[album[k]].item->takenAt;
      for (std::size_t l = k + 1; l < album.size() && l - k <= std::size_t(kBurstLookAhead); ++l) {
        if ((*entries[album[l]].item->takenAt - start).count() > kBurstMicroseconds) break;
        consider(album[k], album[l]);
      }
    }
  }

  // Groups in the order of their smallest index, members ascending.
  std::vector<std::vector<std::size_t>> members;
  {
    std::unordered_map<std::size_t, std::size_t> groupOfRoot;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto [it, added] = groupOfRoot.emplace(set.find(i), members.size());
      if (added) members.emplace_back();
      members[it->second].push_back(i);
    }
  }
  struct Built {
    SimilarMediaGroup group;
    bool singleHash = false;
  };
  std::vector<Built> built;
  for (const auto& group : members) {
    if (group.size() < 2) continue;
    std::vector<AlbumMediaItem> groupItems;
    bool singleHash = true;
    for (const auto i : group) {
      groupItems.push_back(*entries[i].item);
      singleHash = singleHash && entries[i].hash == entries[group.front()].hash;
    }
    groupItems = nearDuplicateKeeperFirst(std::move(groupItems), pixelSizeById);
    const auto bytes = removableBytes(groupItems);
    built.push_back({{SimilarityKind::nearIdentical, std::move(groupItems), bytes}, singleHash});
  }
  std::stable_sort(built.begin(), built.end(), [](const Built& a, const Built& b) {
    if (a.singleHash != b.singleHash) return a.singleHash;
    if (a.group.reclaimableBytes != b.group.reclaimableBytes)
      return a.group.reclaimableBytes > b.group.reclaimableBytes;
    return utf16::less(a.group.items.front().id, b.group.items.front().id);
  });
  std::vector<SimilarMediaGroup> out;
  out.reserve(built.size());
  for (auto& b : built) out.push_back(std::move(b.group));
  return out;
}

std::vector<SimilarMediaGroup> withoutExactKeepers(std::vector<SimilarMediaGroup> nearGroups,
                                                   const std::vector<SimilarMediaGroup>& exactGroups) {
  if (exactGroups.empty()) return nearGroups;
  std::unordered_set<std::string> keepers;
  for (const auto& group : exactGroups) {
    if (!group.items.empty()) keepers.insert(group.items.front().id);
  }
  std::vector<SimilarMediaGroup> out;
  for (auto& group : nearGroups) {
    if (group.items.empty()) continue;
    std::vector<AlbumMediaItem> kept = {group.items.front()};
    for (std::size_t i = 1; i < group.items.size(); ++i) {
      if (!keepers.contains(group.items[i].id)) kept.push_back(group.items[i]);
    }
    if (kept.size() < 2) continue;
    const auto bytes = removableBytes(kept);
    out.push_back({group.kind, std::move(kept), bytes});
  }
  return out;
}

}  // namespace lumarex
