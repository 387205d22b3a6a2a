/*
 * Joins the media records that repository_ scans or keeps in its listing cache with the tags and
 * favourites held in tags_. An album scan is streamed through a queue as growing lists, followed
 * by a closing check of the marks. Queries over several albums meet in one collector that prefers
 * cached listings unless fresh ones are asked for; favourites and tag searches go from item ids to
 * albums and then filter what the collector returns. Changes to marks are written to tags_ before
 * the updated item is handed back.
 */
#include <algorithm>
#include <coroutine>
#include <deque>
#include <exception>
#include <unordered_set>
#include <utility>

#include "core/async.hpp"
#include "core/utf16.hpp"
#include "providers/albums/albums_provider.hpp"
#include "repositories/albums/album_repository.hpp"
#include "repositories/tag_repository.hpp"

namespace lumarex {

namespace {

// The sort key under which library-wide collection stores album listings.
constexpr const char* kLibraryScanSortKey = "library-scan";

// Batches of a listened stream, taken one at a time by a coroutine that
// may await between them; none once the stream ended. It lives in the
// waiting frame, declared before the subscription that feeds it: a frame
// destroyed while it waits ends that subscription first, so nothing is left
// to resume it.
class BatchQueue {
 public:
  using Batch = std::vector<AlbumMediaItem>;

  // The waiting coroutine is resumed inside this call, so it runs on the caller's stack until it
  // next suspends. The batch has to be in the deque before that happens.
  void push(Batch batch) {
    batches_.push_back(std::move(batch));
    wake();
  }
  // The first end counts: when an error is followed by the normal end of the stream, the second
  // call returns early and the error is kept. Batches still queued are not dropped and are handed
  // out first.
  void finish(std::exception_ptr error = nullptr) {
    if (ended_) return;
    ended_ = true;
    error_ = error;
    wake();
  }

  // Awaitable for one step of the queue. The queue has a single slot for a waiter, so one
  // coroutine at a time may wait on it.
  struct Next {
    BatchQueue& queue;
    // An ended queue must not suspend its reader, as no further call would wake it.
    bool await_ready() const noexcept { return !queue.batches_.empty() || queue.ended_; }
    void await_suspend(std::coroutine_handle<> waiting) noexcept { queue.waiter_ = waiting; }
    // Queued batches go before the end of the stream. With two batches and then an error, two
    // calls return the batches and the third throws; after a normal end the third returns nothing,
    // which stops the reader's loop.
    std::optional<Batch> await_resume() {
      if (!queue.batches_.empty()) {
        Batch batch = std::move(queue.batches_.front());
        queue.batches_.pop_front();
        return batch;
      }
      if (queue.error_) std::rethrow_exception(queue.error_);
      return std::nullopt;
    }
  };
  Next next() { return Next{*this}; }

 private:
  void wake() {
    // The slot is emptied before the resume because the resumed coroutine may wait again at once
    // and store its new handle there. Clearing it afterwards would wipe that handle and the reader
    // would never wake.
    if (auto waiting = std::exchange(waiter_, {})) waiting.resume();
  }

  std::deque<Batch> batches_;
  bool ended_ = false;
  std::exception_ptr error_;
  // Empty while nobody waits; a push then merely queues its batch.
  std::coroutine_handle<> waiter_;
};

std::vector<std::string> idsOf(const std::vector<AlbumMediaItem>& items) {
  std::vector<std::string> ids;
  ids.reserve(items.size());
  for (const auto& item : items) ids.push_back(item.id);
  return ids;
}

// The same for a list type that offers just size and iteration, such as MediaItemList. Order and
// duplicates are kept.
template <typename List>
std::vector<std::string> idsOfList(const List& items) {
  std::vector<std::string> ids;
  ids.reserve(items.size());
  for (const auto& item : items) ids.push_back(item.id);
  return ids;
}

// Filters the list it was given in place, so a caller passing a temporary pays for no second list.
// The order of the remaining items stays.
std::vector<AlbumMediaItem> ofType(std::vector<AlbumMediaItem> items, AlbumMediaType type) {
  std::erase_if(items, [type](const AlbumMediaItem& item) { return item.type != type; });
  return items;
}

AlbumMediaItem withMarks(const AlbumMediaItem& item, std::vector<std::string> tags, bool favorite) {
  return item.copyWith(AlbumMediaItemChanges{.isFavorite = favorite, .tags = std::move(tags)});
}

}  // namespace

// Looks the marks up once for the whole batch instead of once per item. When something is stored
// for the batch, an item without stored tags keeps the tags it came with, while its favourite flag
// always follows the store: an id missing from the favourites becomes false.
Task<std::vector<AlbumMediaItem>> AlbumsProvider::decorateItems(std::vector<AlbumMediaItem> items) {
  if (items.empty()) co_return items;
  auto ids = idsOf(items);
  auto tags = co_await tags_.getTagsForItems(ids);
  auto favorites = co_await tags_.getFavoriteItemIds(std::move(ids));
  // Nothing stored for these items: they pass unchanged, without a copy.
  if (tags.empty() && favorites.empty()) co_return items;
  std::vector<AlbumMediaItem> decorated;
  decorated.reserve(items.size());
  for (const auto& item : items) {
    auto stored = tags.find(item.id);
    decorated.push_back(
        withMarks(item, stored != tags.end() ? stored->second : item.tags, favorites.contains(item.id)));
  }
  co_return decorated;
}

Stream<MediaItemList> AlbumsProvider::streamAlbumMedia(std::string albumId) {
  // The scan runs in the state holder's scope and ends with it; a listener
  // that cancels ends it at its next step.
  return Stream<MediaItemList>([this, albumId = std::move(albumId)](StreamSink<MediaItemList> sink) {
    // The coroutine takes its own copy of the album id, so it does not depend on this closure
    // staying alive while the scan runs.
    return tasks_.run(produceAlbumMedia(albumId, std::move(sink)), "Album scan failed");
  });
}

// Every list sent holds all items so far, not just the new ones: batches of 3 and 2 items give
// lists of 3 and then 5. A failed scan surfaces through the queue, after the batches that came
// before the failure were sent.
Task<void> AlbumsProvider::produceAlbumMedia(std::string albumId, StreamSink<MediaItemList> sink) {
  BatchQueue queue;
  StreamSubscription scan = repository_.streamAlbumMedia(albumId).listen(
      [&queue](std::vector<AlbumMediaItem> batch) { queue.push(std::move(batch)); },
      [&queue](std::exception_ptr error) { queue.finish(error); }, [&queue] { queue.finish(); });
  MediaItemList accumulated;
  try {
    while (auto batch = co_await queue.next()) {
      // Cancellation is checked on both sides of the mark look-up, since the listener may leave
      // during either wait.
      if (sink.cancelled()) co_return;
      auto decorated = co_await decorateItems(std::move(*batch));
      if (sink.cancelled()) co_return;
      accumulated = accumulated.appended(std::move(decorated));
      sink.add(accumulated);
    }
    // No list was sent for an album without items, so there is nothing to correct.
    if (accumulated.empty()) co_return;
    // Marks changed while the folder was scanned show in one last list.
    // Each look-up goes over every id of the album, in a loop step of its
    // own so that frames go on between them; the second takes the ids
    // themselves (a large album's ids, copied once rather than twice).
    auto ids = idsOfList(accumulated);
    auto tags = co_await tags_.getTagsForItems(ids);
    co_await yieldToLoop();
    if (sink.cancelled()) co_return;
    auto favorites = co_await tags_.getFavoriteItemIds(std::move(ids));
    co_await yieldToLoop();
    if (sink.cancelled()) co_return;
    // A named object lets storedTags be a reference in both cases, without building a vector per
    // item. An item with no stored entry is compared with no tags, so tags removed during the scan
    // are noticed as well.
    static const std::vector<std::string> kNoTags;
    // The records are copied only once one of them differs: a list whose
    // marks all hold costs no copy of a large album.
    std::vector<AlbumMediaItem> corrected;
    bool differs = false;
    std::size_t index = 0;
    for (const auto& item : accumulated) {
      auto stored = tags.find(item.id);
      const auto& storedTags = stored != tags.end() ? stored->second : kNoTags;
      const bool favorite = favorites.contains(item.id);
      const bool changed = storedTags != item.tags || favorite != item.isFavorite;
      // At the first difference the items before it are caught up. If item 2 of 5 is the first to
      // differ, items 0 and 1 are copied here, item 2 follows with its new marks, and items 3 and
      // 4 are copied or corrected in turn, so the order holds.
      if (changed && !differs) {
        differs = true;
        corrected.reserve(accumulated.size());
        auto earlier = accumulated.begin();
        for (std::size_t i = 0; i < index; ++i, ++earlier) corrected.push_back(*earlier);
      }
      if (differs) corrected.push_back(changed ? withMarks(item, storedTags, favorite) : item);
      ++index;
    }
    if (differs) sink.add(MediaItemList(std::move(corrected)));
  } catch (...) {
    // Ends the scan before the error travels on, so no more batches are fed to a reader that has
    // given up.
    scan.cancel();
    throw;
  }
}

// A missing listing and an empty one both come back as no value, so the caller cannot tell them
// apart. Marks are joined at read time and are therefore current even when the listing is old.
Task<std::optional<std::vector<AlbumMediaItem>>> AlbumsProvider::loadCachedAlbumPreview(std::string albumId,
                                                                                        std::string sortKey) {
  auto items = co_await repository_.readMediaCacheHead(std::move(albumId), std::move(sortKey));
  if (!items || items->empty()) co_return std::nullopt;
  co_return co_await decorateItems(std::move(*items));
}

// Reads the whole listing where the preview reads its head; the handling of missing and empty
// listings is the same.
Task<std::optional<std::vector<AlbumMediaItem>>> AlbumsProvider::loadCachedAlbumOrder(std::string albumId,
                                                                                      std::string sortKey) {
  auto items = co_await repository_.readMediaCacheAll(std::move(albumId), std::move(sortKey));
  if (!items || items->empty()) co_return std::nullopt;
  co_return co_await decorateItems(std::move(*items));
}

Task<void> AlbumsProvider::storeAlbumMediaCache(std::string albumId, SharedMediaItems items, std::string sortKey) {
  return inScope(repository_.writeMediaCache(std::move(albumId), std::move(items), std::move(sortKey)),
                 "Album listing cache not written");
}

Task<void> AlbumsProvider::invalidateAlbumPreviewCache(std::string albumId) {
  return inScope(repository_.invalidateMediaPreviewCache(std::move(albumId)), "Album listing cache not dropped");
}

Task<void> AlbumsProvider::forgetLibraryListing() {
  return inScope(repository_.invalidateAllMediaPreviewCaches(), "Library listing caches not dropped");
}

// The albums are taken by value because this coroutine waits between them, and albums_ may be
// replaced meanwhile; iterating a reference to it would be left dangling. Items come out in album
// order, then in listing order.
Task<std::vector<AlbumMediaItem>> AlbumsProvider::collectLibraryItems(std::vector<Album> albums, bool fresh) {
  std::vector<AlbumMediaItem> items;
  for (const Album& album : albums) {
    if (!fresh) {
      auto cached = co_await repository_.readMediaCacheAll(album.id, std::nullopt);
      // An empty cached listing counts as none and leads to a scan.
      if (cached && !cached->empty()) {
        std::move(cached->begin(), cached->end(), std::back_inserter(items));
        continue;
      }
    }
    auto scanned = co_await repository_.loadAlbumMedia(album.id);
    if (!scanned.empty()) {
      // The write comes before the items are moved out below; the other way round it would store
      // emptied records. What is cached is the scan result, before the marks of tags_ are joined.
      co_await repository_.writeMediaCache(album.id, scanned, kLibraryScanSortKey);
      std::move(scanned.begin(), scanned.end(), std::back_inserter(items));
    } else if (fresh) {
      // A fresh scan that finds nothing drops the old listing, which would otherwise bring back
      // items that are gone. Without fresh there is nothing to drop, as this point is reached just
      // when the listing was missing or empty.
      co_await repository_.invalidateMediaPreviewCache(album.id);
    }
  }
  // Joined once for all albums together, which keeps it at two look-ups however many albums there
  // are.
  co_return co_await decorateItems(std::move(items));
}

Task<std::vector<AlbumMediaItem>> AlbumsProvider::loadAllMedia() {
  return collectLibraryItems(albums_, false);
}

Task<std::vector<AlbumMediaItem>> AlbumsProvider::loadAllPhotos() {
  co_return ofType(co_await loadAllMedia(), AlbumMediaType::image);
}

Task<std::vector<AlbumMediaItem>> AlbumsProvider::loadAllVideos() {
  co_return ofType(co_await loadAllMedia(), AlbumMediaType::video);
}

Task<std::vector<AlbumMediaItem>> AlbumsProvider::loadAllMediaFresh() {
  return inScope(loadAllMediaFreshNow(), "Library not scanned");
}

// The album list is reloaded first, so that folders added or removed since the last load are
// reflected in the scan. Cached listings are then bypassed and rewritten.
Task<std::vector<AlbumMediaItem>> AlbumsProvider::loadAllMediaFreshNow() {
  co_await reloadAlbums(false);
  co_return co_await collectLibraryItems(albums_, true);
}

// Reads the listings of the albums the ids belong to, not the whole library: three ids in two
// albums cost two listings. Ids that map to no album, or to one missing from albums_, are left out
// without an error. The result follows album and listing order, not the order of the ids.
Task<std::vector<AlbumMediaItem>> AlbumsProvider::itemsWithIds(std::set<std::string> ids) {
  if (ids.empty()) co_return std::vector<AlbumMediaItem>{};
  std::set<std::string> albumIds;
  for (const auto& id : ids) {
    if (auto albumId = albumIdForItemId(id)) albumIds.insert(*albumId);
  }
  std::vector<Album> albums;
  for (const Album& album : albums_) {
    if (albumIds.contains(album.id)) albums.push_back(album);
  }
  auto items = co_await collectLibraryItems(std::move(albums), false);
  // The listings hold all items of those albums, so the ones not asked for are removed.
  std::erase_if(items, [&](const AlbumMediaItem& item) { return !ids.contains(item.id); });
  co_return items;
}

Task<std::vector<AlbumMediaItem>> AlbumsProvider::loadFavoriteItems() {
  co_return co_await itemsWithIds(co_await tags_.getAllFavoriteItemIds());
}

Task<std::vector<AlbumMediaItem>> AlbumsProvider::loadItemsWithTag(std::string tag) {
  co_return co_await itemsWithIds(co_await tags_.getItemIdsWithTag(std::move(tag)));
}

Task<std::map<std::string, std::vector<std::string>>> AlbumsProvider::loadStoredTags(std::vector<std::string> itemIds) {
  return tags_.getTagsForItems(std::move(itemIds));
}

// Counts tags just on items whose album is in the current list. No value means no albums are
// loaded, and the callers then fall back to what the store reports; an empty map means the albums
// are there but carry no tags.
Task<std::optional<std::map<std::string, int>>> AlbumsProvider::liveTagCounts() {
  if (albums_.empty()) co_return std::nullopt;
  std::unordered_set<std::string> albumIds;
  for (const Album& album : albums_) albumIds.insert(album.id);
  std::map<std::string, int> counts;
  for (const auto& [itemId, tags] : co_await tags_.allItemTags()) {
    auto albumId = albumIdForItemId(itemId);
    if (!albumId || !albumIds.contains(*albumId)) continue;
    // A missing tag starts at zero. Items tagged a, b and a give a: 2, b: 1.
    for (const auto& tag : tags) ++counts[tag];
  }
  co_return counts;
}

Task<std::vector<std::string>> AlbumsProvider::getAllDefinedTags() {
  auto counts = co_await liveTagCounts();
  if (!counts) co_return co_await tags_.getAllDefinedTags();
  std::vector<std::string> names;
  for (const auto& [name, count] : *counts) names.push_back(name);
  // The map already yields the names in plain string order; this sort puts them in the order of
  // utf16::less instead.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return utf16::less(a, b); });
  co_return names;
}

Task<std::map<std::string, int>> AlbumsProvider::getTagCounts() {
  auto counts = co_await liveTagCounts();
  if (!counts) co_return co_await tags_.getTagCounts();
  co_return *counts;
}

Task<AlbumMediaItem> AlbumsProvider::updateMediaItemTags(AlbumMediaItem item, std::vector<std::string> tags) {
  return inScope(updateMediaItemTagsNow(std::move(item), std::move(tags)), "Tags not stored");
}

Task<std::vector<AlbumMediaItem>> AlbumsProvider::updateMediaItemsTags(std::vector<AlbumMediaItem> items,
                                                                       std::vector<std::string> tagsToAdd,
                                                                       std::vector<std::string> tagsToRemove) {
  return inScope(updateMediaItemsTagsNow(std::move(items), std::move(tagsToAdd), std::move(tagsToRemove)),
                 "Tags not stored");
}

Task<AlbumMediaItem> AlbumsProvider::toggleMediaItemFavorite(AlbumMediaItem item) {
  return inScope(toggleMediaItemFavoriteNow(std::move(item)), "Favourite not stored");
}

// The given tags replace the stored ones as a whole. If the store throws, no updated item is
// returned.
Task<AlbumMediaItem> AlbumsProvider::updateMediaItemTagsNow(AlbumMediaItem item, std::vector<std::string> tags) {
  co_await tags_.setItemTags(item.id, tags);
  co_return withMarks(item, std::move(tags), item.isFavorite);
}

// Works from the stored tags, not from those on the passed items, which may be out of date. Stored
// a, b with b removed and a, c added gives a, c: the a is already there and is not added twice.
Task<std::vector<AlbumMediaItem>> AlbumsProvider::updateMediaItemsTagsNow(std::vector<AlbumMediaItem> items,
                                                                          std::vector<std::string> tagsToAdd,
                                                                          std::vector<std::string> tagsToRemove) {
  auto stored = co_await tags_.getTagsForItems(idsOf(items));
  const std::set<std::string> removed(tagsToRemove.begin(), tagsToRemove.end());
  std::vector<AlbumMediaItem> updated;
  updated.reserve(items.size());
  for (const auto& item : items) {
    auto found = stored.find(item.id);
    const std::vector<std::string> old = found != stored.end() ? found->second : std::vector<std::string>{};
    std::vector<std::string> tags;
    for (const auto& tag : old) {
      if (!removed.contains(tag)) tags.push_back(tag);
    }
    for (const auto& tag : tagsToAdd) {
      if (std::find(old.begin(), old.end(), tag) == old.end()) tags.push_back(tag);
    }
    // Items are stored one after another. A failure ends the loop with an exception, and the items
    // before it keep their new tags.
    co_await tags_.setItemTags(item.id, tags);
    updated.push_back(withMarks(item, std::move(tags), item.isFavorite));
  }
  co_return updated;
}

Task<AlbumMediaItem> AlbumsProvider::toggleMediaItemFavoriteNow(AlbumMediaItem item) {
  // The store decides the direction, not the flag on the item: a screen holding an old item marked
  // false, while the store says true, gets false back.
  const bool favorite = !(co_await tags_.isItemFavorite(item.id));
  co_await tags_.setItemFavorite(item.id, favorite);
  co_return withMarks(item, item.tags, favorite);
}

}  // namespace lumarex
