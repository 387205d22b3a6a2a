/*
 * Stores and reads back the last listing of each album as two box entries, one with the whole
 * order and one with its first items. Writing builds both from one shared list on a worker;
 * reading checks the sort key, decodes on a worker and, for the head alone, drops items whose
 * files are gone. The forget methods work out which album ids are affected and mostly end in
 * removeKeysOf, which deletes both entries of each id. Exceptions are caught and at most logged,
 * so a caller sees a failed read just as it sees an absent entry.
 */
#include "repositories/albums/album_listing_cache.hpp"

#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <utility>

#include "core/log.hpp"
#include "core/on_worker.hpp"
#include "media/library/media_paths.hpp"
#include "repositories/albums/album_store.hpp"
#include "repositories/box_json.hpp"
#include "storage/box_store/box.hpp"

namespace lumarex {

Task<void> AlbumListingCache::write(std::string albumId, SharedMediaItems shared, std::optional<std::string> sortKey) {
  try {
    // A large album's order entry is megabytes: it is made and encoded on a
    // worker, never on the loop's thread.
    if (!shared) shared = SharedMediaItems(MediaItemOrder{});
    // The closure owns everything it uses, so it can run on a worker after this call's parameters
    // have been moved from.
    auto make = [shared = std::move(shared), sortKey = std::move(sortKey), albumId]() {
      const MediaItemOrder& items = *shared;
      // Builds an entry from the first `count` items; both entries share this shape, which lets
      // one read method serve both.
      auto entry = [&](std::size_t count) {
        BoxList list;
        list.items.reserve(count);
        for (std::size_t i = 0; i < count; ++i) list.items.push_back(boxValueFromJson(items[i].toJson()));
        BoxMap map;
        // A listing without a sort key stores a null here, which read rejects whenever its caller
        // asks for a particular key.
        map.entries.emplace_back(BoxValue("sortKey"), sortKey ? BoxValue(*sortKey) : BoxValue());
        map.entries.emplace_back(BoxValue("items"), BoxValue(std::move(list)));
        return BoxValue(std::move(map));
      };
      std::vector<std::pair<BoxKey, BoxValue>> entries;
      entries.emplace_back(BoxKey(kOrderPrefix + albumId), entry(items.size()));
      // With 300 items the order entry holds 300 and the head 25; with 8 items both hold 8.
      entries.emplace_back(BoxKey(kPreviewPrefix + albumId), entry(std::min(items.size(), kHeadSize)));
      return entries;
    };
    auto box = co_await store_.openBox();
    co_await box->putAllMade(std::move(make));
  } catch (...) {
    log::debug("Album listing cache not written: " + log::describe(std::current_exception()));
  }
}

Task<std::optional<std::vector<AlbumMediaItem>>> AlbumListingCache::read(std::string key,
                                                                         std::optional<std::string> sortKey,
                                                                         bool checkFiles) {
  try {
    auto box = co_await store_.openBox();
    // Only the held entry is taken here; its value is decoded inside the worker closure.
    auto held = box->hold(BoxKey(key));
    if (!held) co_return std::nullopt;
    // A large album's order entry is megabytes: it is decoded and read into
    // items on a worker, never on the loop's thread.
    auto parsed = co_await onWorker([held = std::move(*held), sortKey]() -> std::optional<std::vector<AlbumMediaItem>> {
      const auto value = held.value();
      const auto* map = value->getIf<BoxMap>();
      if (!map) return std::nullopt;
      const BoxValue* storedKey = nullptr;
      const BoxValue* storedItems = nullptr;
      for (const auto& [k, v] : map->entries) {
        if (k == BoxValue("sortKey")) storedKey = &v;
        if (k == BoxValue("items")) storedItems = &v;
      }
      if (sortKey) {
        const auto* text = storedKey ? storedKey->getIf<std::string>() : nullptr;
        // A missing, null or different key makes the entry unusable, since its items were ordered
        // for another sorting.
        if (!text || *text != *sortKey) return std::nullopt;
      }
      std::vector<AlbumMediaItem> items;
      if (const auto* list = storedItems ? storedItems->getIf<BoxList>() : nullptr) {
        items.reserve(list->items.size());
        for (const auto& element : list->items) {
          // An element that is no map, or that fromJson turns down, is skipped alone; the rest of
          // the listing is still used.
          if (!element.is<BoxMap>()) continue;
          if (auto item = AlbumMediaItem::fromJson(jsonFromBoxValue(element))) items.push_back(std::move(*item));
        }
      }
      return items;
    });
    if (!parsed) co_return std::nullopt;
    std::vector<AlbumMediaItem> items = std::move(*parsed);
    if (checkFiles && !items.empty()) {
      // File checks can block on the disk, so they run in the io lane and not among the decoding
      // work.
      items = co_await onWorker(Lane::io, [items = std::move(items)]() mutable {
        std::erase_if(items, [](const AlbumMediaItem& item) {
          // The error_code overload reports failures without throwing, so one bad path cannot lose
          // the whole entry.
          std::error_code ec;
          return !std::filesystem::exists(item.path, ec);
        });
        return std::move(items);
      });
    }
    // An entry without items, or one whose files have all gone, answers none. An empty listing
    // that was written therefore reads back as if it were absent.
    if (items.empty()) co_return std::nullopt;
    co_return items;
  } catch (...) {
    co_return std::nullopt;
  }
}

Task<std::optional<std::vector<AlbumMediaItem>>> AlbumListingCache::readAll(std::string albumId,
                                                                            std::optional<std::string> sortKey) {
  // Files are not checked here: the order may name a great many, and one check each would cost the
  // time the cache saves.
  co_return co_await read(kOrderPrefix + albumId, std::move(sortKey), false);
}

Task<std::optional<std::vector<AlbumMediaItem>>> AlbumListingCache::readHead(std::string albumId,
                                                                             std::optional<std::string> sortKey) {
  // At most kHeadSize files are checked, which keeps this cheap for an album of any size.
  co_return co_await read(kPreviewPrefix + albumId, std::move(sortKey), true);
}

Task<void> AlbumListingCache::removeKeysOf(std::vector<std::string> albumIds, const char* failure) {
  // Spares opening the box when nothing is to be dropped, as after a reload that found no changes.
  if (albumIds.empty()) co_return;
  try {
    std::vector<BoxKey> keys;
    keys.reserve(albumIds.size() * 2);
    for (const auto& id : albumIds) {
      keys.emplace_back(kPreviewPrefix + id);
      keys.emplace_back(kOrderPrefix + id);
    }
    auto box = co_await store_.openBox();
    co_await box->removeAll(std::move(keys));
  } catch (...) {
    log::debug(failure + log::describe(std::current_exception()));
  }
}

Task<void> AlbumListingCache::forget(std::string albumId) {
  co_await removeKeysOf({std::move(albumId)}, "Album listing cache not dropped: ");
}

Task<void> AlbumListingCache::forgetForPath(std::string path) {
  std::vector<std::string> holders;
  try {
    // Both sides are normalized before they are compared, so different spellings of one folder
    // still match.
    const std::string target = normalizePath(path);
    for (const auto& album : co_await store_.read()) {
      if (!album.directoryPath || album.directoryPath->empty() ||
          !isStrictlyInside(normalizePath(*album.directoryPath), target))
        continue;
      // The search goes on after a match, because albums can have nested folders and each listing
      // may name the file.
      holders.push_back(album.id);
    }
  } catch (...) {
    log::debug("Album listing caches not dropped: " + log::describe(std::current_exception()));
    // When the list cannot be read to its end, the ids gathered so far are not dropped either.
    co_return;
  }
  co_await removeKeysOf(std::move(holders), "Album listing caches not dropped: ");
}

Task<void> AlbumListingCache::forgetAll() {
  try {
    auto box = co_await store_.openBox();
    // Keys are gathered first and removed in one call, so the box is not changed while its keys
    // are walked.
    std::vector<BoxKey> keys;
    for (const auto& key : box->keys()) {
      const auto* text = std::get_if<std::string>(&key);
      // The box also holds other data of the store; only keys under the two listing prefixes are
      // taken.
      if (text && (text->starts_with(kPreviewPrefix) || text->starts_with(kOrderPrefix))) keys.push_back(key);
    }
    if (!keys.empty()) co_await box->removeAll(std::move(keys));
  } catch (...) {
    log::debug("Album listing caches not dropped: " + log::describe(std::current_exception()));
  }
}

Task<void> AlbumListingCache::forgetChanged(const std::vector<Album>& before, const std::vector<Album>& after) {
  // Points into `before` rather than copying albums; the pointers are last used ahead of the
  // co_await below.
  std::unordered_map<std::string, const Album*> earlier;
  for (const auto& album : before) earlier.emplace(album.id, &album);
  std::vector<std::string> changed;
  for (const auto& album : after) {
    auto it = earlier.find(album.id);
    if (it == earlier.end()) continue;
    const Album& old = *it->second;
    // A new title or pin changes none of these fields and keeps the listing, while a count going
    // from 12 to 13 drops it.
    if (old.itemCount == album.itemCount && old.imageCount == album.imageCount && old.videoCount == album.videoCount &&
        old.storageBytes == album.storageBytes && old.updatedAt == album.updatedAt)
      continue;
    changed.push_back(album.id);
  }
  co_await removeKeysOf(std::move(changed), "Album listing caches not dropped: ");
}

}  // namespace lumarex
