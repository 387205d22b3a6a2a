/*
 * Runs the search for identical and look-alike pictures in three phases: exact copies by content
 * hash, perceptual hashing of the remaining pictures, and grouping of near matches. The hashing
 * phase works batch by batch, taking stored hashes where it can and writing new ones before the
 * next batch starts. A single working state collects the hashes by item id for the grouping phase.
 * The exact groups are held throughout, so they can be returned when the search stops early.
 */
#include "services/intelligence/similar_media_coordinator.hpp"

#include <map>
#include <unordered_set>
#include <utility>

#include "core/async.hpp"
#include "core/on_worker.hpp"
#include "repositories/media_hash_repository.hpp"

namespace lumarex {
namespace {

struct Working {
  std::map<std::string, MediaHashRecord> cached;
  std::map<std::string, MediaHashRecord> pending;
  HashById hashById;
  // Filled only from stored records that carry a size: the records made
  // here hold none (the thumbnail's size is not the picture's), so in
  // practice the aspect check and "more pixels first" rarely apply.
  PixelSizeById pixelSizeById;
  int done = 0;

  void accept(const AlbumMediaItem& item, const MediaHashRecord& record) {
    // A record without a hash marks a picture that failed for good: it counts as done but takes no
    // part in the grouping.
    if (!record.hash) return;
    hashById[item.id] = *record.hash;
    if (record.width && record.height) pixelSizeById[item.id] = {*record.width, *record.height};
  }
  // Closes one key for all items that share it, so progress grows by items, not by keys. Without a
  // record, as after a transient failure, nothing is cached or queued for the store, and a later
  // batch with the same key tries again.
  void settle(const std::string& key, const std::vector<const AlbumMediaItem*>& items,
              const std::optional<MediaHashRecord>& record) {
    done += static_cast<int>(items.size());
    if (!record) return;
    cached[key] = *record;
    pending[key] = *record;
    for (const auto* item : items) accept(*item, *record);
  }
};

}  // namespace

Task<std::vector<SimilarMediaGroup>> findSimilarMedia(std::vector<AlbumMediaItem> items, SimilarMediaSearch search) {
  const auto listings = co_await onWorker(Lane::io, [items = std::move(items)] { return collapseFileListings(items); });
  const auto duplicates = co_await findDuplicatesAmong(listings, search.quickHash, search.fullHash, search.isCancelled,
                                                       [&search](int done, int total) {
                                                         search.onProgress({SimilarSearchPhase::exact, done, total});
                                                       });
  std::vector<SimilarMediaGroup> identical;
  identical.reserve(duplicates.size());
  for (const auto& group : duplicates) {
    identical.push_back({SimilarityKind::identical, group.items, group.reclaimableBytes()});
  }
  const bool hasSource = search.perceptualHash || search.perceptualHashBatch;
  if (!hasSource || !search.hashes || search.isCancelled()) co_return identical;

  // Copies that would go anyway, videos and links are never hashed; the
  // keeper of each identical group stays a candidate.
  std::unordered_set<std::string> removable;
  for (const auto& group : identical) {
    // Starts at 1 because the first item of a group is its keeper.
    for (std::size_t i = 1; i < group.items.size(); ++i) removable.insert(group.items[i].id);
  }
  std::vector<AlbumMediaItem> candidates;
  for (const auto& listing : listings) {
    if (listing.symbolicLink || listing.item.type != AlbumMediaType::image) continue;
    if (removable.contains(listing.item.id)) continue;
    candidates.push_back(listing.item);
  }

  MediaHashRepository& hashes = *search.hashes;
  // Must come before the read below, or hashes made from another thumbnail level would be compared
  // with new ones.
  co_await hashes.useThumbnailLevel(search.thumbnailLevel);
  Working work;
  work.cached = co_await hashes.readAll(candidates);
  const int total = static_cast<int>(candidates.size());
  const auto reportHashing = [&] { search.onProgress({SimilarSearchPhase::hashing, work.done, total}); };

  // 150 candidates make batches of 64, 64 and 22. A request to stop is seen between batches, when
  // the hashes of the batch before are already written.
  for (std::size_t start = 0; start < candidates.size(); start += kSimilarSearchBatch) {
    if (search.isCancelled()) co_return identical;
    const auto end = std::min(candidates.size(), start + kSimilarSearchBatch);
    std::vector<std::string> keys;
    // The pointers lead into the candidate list, which must not change while they are in use.
    std::map<std::string, std::vector<const AlbumMediaItem*>> itemsOfKey;
    for (std::size_t i = start; i < end; ++i) {
      const auto& item = candidates[i];
      auto key = MediaHashRepository::keyFor(item);
      if (const auto it = work.cached.find(key); it != work.cached.end()) {
        ++work.done;
        work.accept(item, it->second);
        reportHashing();
        continue;
      }
      auto& sharing = itemsOfKey[key];
      // The first item of a key queues it, so items sharing a key cost one hash, taken from the
      // first item's path.
      if (sharing.empty()) keys.push_back(key);
      sharing.push_back(&item);
    }
    if (!keys.empty()) {
      if (search.perceptualHashBatch) {
        std::vector<std::string> paths;
        for (const auto& key : keys) paths.push_back(itemsOfKey[key].front()->path);
        const auto outcomes = co_await search.perceptualHashBatch(std::move(paths));
        for (std::size_t l = 0; l < keys.size(); ++l) {
          std::optional<MediaHashRecord> record;
          // A missing outcome is treated like a transient one and leaves no record; an outcome
          // that is final but has no hash does leave one, so the picture is not hashed again.
          if (l < outcomes.size() && !outcomes[l].transient) record = MediaHashRecord{outcomes[l].hash, {}, {}};
          work.settle(keys[l], itemsOfKey[keys[l]], record);
        }
        reportHashing();
      } else {
        for (const auto& key : keys) {
          std::optional<MediaHashRecord> record;
          try {
            record = MediaHashRecord{co_await search.perceptualHash(itemsOfKey[key].front()->path), {}, {}};
          } catch (const TransientHashFailure&) {
          }
          work.settle(key, itemsOfKey[key], record);
          reportHashing();
        }
      }
    }
    if (!work.pending.empty()) {
      // The exchange leaves the pending map empty, so each record is written once and the next
      // batch starts afresh.
      co_await hashes.writeAll(std::exchange(work.pending, {}));
    }
    // Lets the interface draw between batches.
    co_await yieldToLoop();
  }

  const int count = static_cast<int>(candidates.size());
  search.onProgress({SimilarSearchPhase::grouping, 0, count});
  // Without a single known size the grouping gets a null pointer instead of an empty map.
  auto near =
      groupNearDuplicates(candidates, work.hashById, work.pixelSizeById.empty() ? nullptr : &work.pixelSizeById);
  near = withoutExactKeepers(std::move(near), identical);
  search.onProgress({SimilarSearchPhase::grouping, count, count});

  // The identical groups are moved only here, after their last use in filtering the near groups,
  // and so come first in the result.
  auto result = std::move(identical);
  for (auto& group : near) result.push_back(std::move(group));
  co_return result;
}

}  // namespace lumarex
