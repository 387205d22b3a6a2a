#include "services/intelligence/duplicate_finder.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <unordered_map>
#include <utility>

#include "core/on_worker.hpp"
#include "core/started_task.hpp"
#include "core/utf16.hpp"
#include "services/intelligence/same_file.hpp"

namespace lumarex {
namespace {

// Whether `candidate` should stand for its file instead of `held`.
bool represents(const FileListing& candidate, const FileListing& held) {
  if (candidate.symbolicLink != held.symbolicLink) return !candidate.symbolicLink;
  const auto a = utf16::length(candidate.item.relativePath);
  const auto b = utf16::length(held.item.relativePath);
  if (a != b) return a < b;
  return utf16::less(candidate.item.id, held.item.id);
}

}  // namespace

std::vector<FileListing> collapseFileListings(const std::vector<AlbumMediaItem>& items) {
  std::vector<FileListing> out;
  std::unordered_map<std::string, std::size_t> byKey;
  for (const auto& item : items) {
    const auto identity = listingIdentity(item);
    FileListing listing{item, identity.symbolicLink};
    const auto [it, added] = byKey.emplace(identity.key, out.size());
    if (added) {
      out.push_back(std::move(listing));
    } else if (represents(listing, out[it->second])) {
      out[it->second] = std::move(listing);
    }
  }
  return out;
}

namespace {

// Quick hashes started before the answer of the first of them is taken.
constexpr std::size_t kQuickHashesAhead = 4;

bool marked(const AlbumMediaItem& item) {
  return item.isFavorite || !item.tags.empty();
}

// Groups in order of first appearance of their key.
template <typename T>
class OrderedGroups {
 public:
  void add(const std::string& key, T value) {
    const auto [it, added] = index_.emplace(key, groups_.size());
    if (added) groups_.emplace_back();
    groups_[it->second].push_back(std::move(value));
  }
  std::vector<std::vector<T>>& groups() { return groups_; }

 private:
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<std::vector<T>> groups_;
};

std::vector<DuplicateGroup> sorted(std::vector<DuplicateGroup> groups) {
  std::stable_sort(groups.begin(), groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
    return a.reclaimableBytes() > b.reclaimableBytes();
  });
  return groups;
}

}  // namespace

std::vector<AlbumMediaItem> collapseSameFileListings(const std::vector<AlbumMediaItem>& items) {
  std::vector<AlbumMediaItem> out;
  for (auto& listing : collapseFileListings(items)) out.push_back(std::move(listing.item));
  return out;
}

bool keeperFirst(const AlbumMediaItem& a, const AlbumMediaItem& b) {
  if (marked(a) != marked(b)) return marked(a);
  if (a.takenAt && b.takenAt && *a.takenAt != *b.takenAt) return *a.takenAt < *b.takenAt;
  if (a.takenAt.has_value() != b.takenAt.has_value()) return a.takenAt.has_value();
  const auto lengthA = utf16::length(a.path);
  const auto lengthB = utf16::length(b.path);
  if (lengthA != lengthB) return lengthA < lengthB;
  if (const int order = utf16::compare(a.path, b.path); order != 0) return order < 0;
  return utf16::less(a.id, b.id);
}

Task<std::vector<DuplicateGroup>> findDuplicates(std::vector<AlbumMediaItem> items, ContentHash quickHash,
                                                 ContentHash fullHash, IsCancelled isCancelled,
                                                 CountProgress onProgress, DuplicateSkips* skips) {
  auto listings = co_await onWorker(Lane::io, [items = std::move(items)] { return collapseFileListings(items); });
  co_return co_await findDuplicatesAmong(std::move(listings), std::move(quickHash), std::move(fullHash),
                                         std::move(isCancelled), std::move(onProgress), skips);
}

Task<std::vector<DuplicateGroup>> findDuplicatesAmong(std::vector<FileListing> listings, ContentHash quickHash,
                                                      ContentHash fullHash, IsCancelled isCancelled,
                                                      CountProgress onProgress, DuplicateSkips* skips) {
  DuplicateSkips skipped;

  // Size buckets, in order of first appearance.
  std::vector<std::vector<const AlbumMediaItem*>> buckets;
  std::map<std::int64_t, std::size_t> bucketOfSize;
  for (const auto& listing : listings) {
    if (listing.symbolicLink) {
      ++skipped.symbolicLinks;
      continue;
    }
    if (listing.item.sizeBytes <= 0) {
      ++skipped.emptyFiles;
      continue;
    }
    const auto [it, added] = bucketOfSize.emplace(listing.item.sizeBytes, buckets.size());
    if (added) buckets.emplace_back();
    buckets[it->second].push_back(&listing.item);
  }
  std::erase_if(buckets, [](const auto& bucket) { return bucket.size() < 2; });
  int total = 0;
  for (const auto& bucket : buckets) total += static_cast<int>(bucket.size());

  std::vector<DuplicateGroup> groups;
  int done = 0;
  const auto finish = [&] {
    if (skips) *skips = skipped;
    return sorted(std::move(groups));
  };
  // The quick hashes run a few ahead of the one whose answer is taken, the
  // next bucket's beside this one's whole-file hashes: each is short next to
  // its trip to a worker and back. Answers are still taken one by one in
  // list order, the stop is asked before each one starts, and those started
  // ahead are dropped (their work stopped) when the search ends early. The
  // stop is asked again before each answer is taken, so it still ends the
  // search within one file's hashing.
  std::vector<const AlbumMediaItem*> toQuickHash;
  toQuickHash.reserve(static_cast<std::size_t>(total));
  for (const auto& bucket : buckets) toQuickHash.insert(toQuickHash.end(), bucket.begin(), bucket.end());
  std::deque<StartedTask<std::optional<std::string>>> ahead;
  std::size_t asked = 0;
  const auto askAhead = [&](std::size_t taken) {
    while (asked < toQuickHash.size() && asked < taken + kQuickHashesAhead) {
      if (isCancelled()) return false;
      ahead.emplace_back(quickHash(toQuickHash[asked++]->path));
    }
    return true;
  };
  std::size_t taken = 0;
  for (const auto& bucket : buckets) {
    if (isCancelled()) co_return finish();
    OrderedGroups<const AlbumMediaItem*> byQuickHash;
    for (const auto* item : bucket) {
      if (isCancelled() || !askAhead(taken)) co_return finish();
      co_await ahead.front().ended();
      const auto hash = ahead.front().take();
      ahead.pop_front();
      ++taken;
      onProgress(++done, total);
      if (hash) {
        byQuickHash.add(*hash, item);
      } else {
        ++skipped.unreadableFiles;
      }
    }
    for (auto& quickGroup : byQuickHash.groups()) {
      if (quickGroup.size() < 2) continue;
      OrderedGroups<AlbumMediaItem> byFullHash;
      for (const auto* item : quickGroup) {
        if (isCancelled()) co_return finish();
        if (const auto hash = co_await fullHash(item->path)) {
          byFullHash.add(*hash, *item);
        } else {
          ++skipped.unreadableFiles;
        }
      }
      for (auto& members : byFullHash.groups()) {
        if (members.size() < 2) continue;
        std::stable_sort(members.begin(), members.end(), keeperFirst);
        const auto size = members.front().sizeBytes;
        groups.push_back({std::move(members), size});
      }
    }
  }
  co_return finish();
}

}  // namespace lumarex
