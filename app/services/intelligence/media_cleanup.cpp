/*
 * Turns a list of album items into suggestions of files to delete, using only what it is passed.
 * Four sets are picked straight from the items, by origin, video size or lack of views,
 * independently of each other, so one item can appear in several. Two more come from the groups of
 * similar files, where the first item of each group is the copy that stays. A set below the
 * minimum count is dropped, and the rest are ordered by the bytes they hold.
 */
#include "services/intelligence/media_cleanup.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "media/metadata/media_origin.hpp"

namespace lumarex {
namespace {

using metadata::MediaOrigin;

std::int64_t totalBytes(const std::vector<AlbumMediaItem>& items) {
  std::int64_t total = 0;
  for (const auto& item : items) total += item.sizeBytes;
  return total;
}

localtime::Moment settlingDateOf(const AlbumMediaItem& item) {
  // A capture date at or before the `unknownCaptureDate` marker counts as missing, so the item's
  // age is then measured from its modification time.
  if (item.takenAt && *item.takenAt > AlbumMediaItem::unknownCaptureDate) return *item.takenAt;
  return item.modifiedAt;
}

// `origins` runs parallel to `items`: entry i classifies item i, so both must have the same length
// and order.
std::vector<AlbumMediaItem> selectByOrigin(const std::vector<AlbumMediaItem>& items,
                                           const std::vector<MediaOrigin>& origins,
                                           const std::set<MediaOrigin>& wanted) {
  std::vector<AlbumMediaItem> out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (wanted.contains(origins[i])) out.push_back(items[i]);
  }
  return out;
}

std::vector<AlbumMediaItem> selectNeverOpened(const std::vector<AlbumMediaItem>& items, localtime::Moment now,
                                              std::optional<localtime::Moment> trackingStartedAt,
                                              const std::map<std::string, int>& viewCounts,
                                              const CleanupThresholds& thresholds) {
  // The evidence is weighed against the whole list, before any item is filtered out. An empty
  // result then falls under the minimum count in `offer`.
  if (!neverOpenedEvidenceSufficient(items.size(), now, trackingStartedAt, viewCounts, thresholds)) return {};
  const auto cutoff = now - thresholds.neverOpenedAge;
  std::vector<AlbumMediaItem> out;
  for (const auto& item : items) {
    // Only an item strictly older than the cutoff passes. A favourite or tagged item is left out
    // even if it was never viewed.
    if (!(settlingDateOf(item) < cutoff) || item.isFavorite || !item.tags.empty()) continue;
    const auto count = viewCounts.find(item.id);
    // A missing entry and a stored count of zero both mean never opened.
    if (count != viewCounts.end() && count->second != 0) continue;
    out.push_back(item);
  }
  return out;
}

}  // namespace

bool neverOpenedEvidenceSufficient(std::size_t itemCount, localtime::Moment now,
                                   std::optional<localtime::Moment> trackingStartedAt,
                                   const std::map<std::string, int>& viewCounts, const CleanupThresholds& thresholds) {
  if (!trackingStartedAt || now - *trackingStartedAt < thresholds.neverOpenedAge) return false;
  std::size_t viewed = 0;
  // An entry counts once however often its item was viewed, and an entry with a zero count adds
  // nothing.
  for (const auto& [id, count] : viewCounts) viewed += count > 0 ? 1 : 0;
  // The share is a decimal fraction: a product that is a whole number in
  // decimal must not round up past it.
  const double share = static_cast<double>(itemCount) * thresholds.neverOpenedViewedShare;
  // With the defaults, 1,000 items give a share of 20, so the minimum of 50 decides. 3,000 items
  // need 60 viewed, and 3,001 give 60.02, rounded up to 61.
  const auto needed = std::max<double>(thresholds.neverOpenedMinimumViewed, std::ceil(share - 1e-9));
  return static_cast<double>(viewed) >= needed;
}

std::vector<CleanupSuggestion> buildCleanupSuggestions(const std::vector<AlbumMediaItem>& items, localtime::Moment now,
                                                       const std::vector<SimilarMediaGroup>& similarGroups,
                                                       std::optional<localtime::Moment> trackingStartedAt,
                                                       const std::map<std::string, int>& viewCounts,
                                                       const CleanupThresholds& thresholds) {
  std::vector<MediaOrigin> origins;
  origins.reserve(items.size());
  for (const auto& item : items) {
    origins.push_back(metadata::classifyMediaOrigin(item.path, std::string_view(item.relativePath)));
  }

  std::vector<CleanupSuggestion> built;
  const auto offer = [&](CleanupReason reason, std::vector<AlbumMediaItem> selected) {
    if (selected.size() < thresholds.minimumItems) return;
    // Summed before the next line moves `selected` away.
    const auto bytes = totalBytes(selected);
    built.push_back({reason, std::move(selected), bytes, {}, {}, {}});
  };
  offer(CleanupReason::screenshots,
        selectByOrigin(items, origins, {MediaOrigin::screenshot, MediaOrigin::screenRecording}));
  offer(CleanupReason::messagingImages, selectByOrigin(items, origins, {MediaOrigin::messaging}));
  {
    std::vector<AlbumMediaItem> large;
    for (const auto& item : items) {
      if (item.type == AlbumMediaType::video && item.sizeBytes >= thresholds.largeVideoBytes) large.push_back(item);
    }
    offer(CleanupReason::largeVideos, std::move(large));
  }
  offer(CleanupReason::neverOpened, selectNeverOpened(items, now, trackingStartedAt, viewCounts, thresholds));

  // Keepers are gathered from the groups of both kinds before any copy is picked, so the item one
  // group keeps is not offered for removal through another.
  std::unordered_set<std::string> keeperIds;
  for (const auto& group : similarGroups) {
    if (!group.items.empty()) keeperIds.insert(group.items.front().id);
  }
  // Shared by both rounds, with identical groups going first: a copy found in groups of both kinds
  // is taken in the exact round and skipped in the near one.
  std::unordered_set<std::string> claimed;
  for (const auto kind : {SimilarityKind::identical, SimilarityKind::nearIdentical}) {
    CleanupSuggestion suggestion;
    suggestion.reason =
        kind == SimilarityKind::identical ? CleanupReason::exactDuplicates : CleanupReason::nearDuplicates;
    for (const auto& group : similarGroups) {
      if (group.kind != kind || group.items.size() < 2) continue;
      // A group whose other members are all keepers elsewhere has nothing to remove, so it is left
      // out together with its keeper. The size check above makes begin() + 1 valid.
      const bool hasRemovable = std::any_of(group.items.begin() + 1, group.items.end(),
                                            [&](const AlbumMediaItem& item) { return !keeperIds.contains(item.id); });
      if (!hasRemovable) continue;
      const auto& keeper = group.items.front();
      for (auto it = group.items.begin() + 1; it != group.items.end(); ++it) {
        // The insertion succeeds only the first time an id is seen, so a copy in two groups is
        // listed once and its bytes are counted once.
        if (!keeperIds.contains(it->id) && claimed.insert(it->id).second) suggestion.items.push_back(*it);
        if (it->albumId != keeper.albumId) suggestion.reviewFirstIds.push_back(it->id);
      }
      suggestion.keepers.push_back(keeper);
      suggestion.groups.push_back(group);
    }
    // Removable copies are counted, not groups: a pair and a group of three give 1 + 2 = 3, just
    // enough by default. Too few only skips this kind, and the loop goes on to the next.
    if (suggestion.items.size() < thresholds.minimumItems) continue;
    suggestion.bytes = totalBytes(suggestion.items);
    built.push_back(std::move(suggestion));
  }

  // The sort must be stable, because the promised order for equal bytes is simply the order in
  // which the sets were built above.
  std::stable_sort(built.begin(), built.end(),
                   [](const CleanupSuggestion& a, const CleanupSuggestion& b) { return a.bytes > b.bytes; });
  return built;
}

}  // namespace lumarex
