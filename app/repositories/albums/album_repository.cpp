#include "repositories/albums/album_repository.hpp"

#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "core/log.hpp"
#include "core/on_worker.hpp"
#include "core/utf16.hpp"
#include "media/library/album_names.hpp"
#include "media/library/media_paths.hpp"
#include "repositories/box_json.hpp"
#include "storage/box_store/box.hpp"

namespace lumarex {

namespace {

bool nonEmpty(const std::optional<std::string>& text) {
  return text && !text->empty();
}

}  // namespace

FolderOverlapsLibraryException::FolderOverlapsLibraryException(std::string folderPath, std::string overlappedPath)
    : std::runtime_error("FolderOverlapsLibraryException: " + folderPath + " overlaps " + overlappedPath + "."),
      folderPath_(std::move(folderPath)),
      overlappedPath_(std::move(overlappedPath)) {}

AlbumRepository::AlbumRepository(AppBoxOpener& boxes, std::unique_ptr<AlbumStorageBackend> backend, const Clock& clock,
                                 ConfiguredAlbumsFolder configuredAlbumsFolder, Options options)
    : backend_(std::move(backend)),
      viewCounts_(boxes, clock),
      clock_(clock),
      configuredAlbumsFolder_(std::move(configuredAlbumsFolder)),
      options_(std::move(options)),
      store_(boxes, clock) {}

localtime::Moment AlbumRepository::now() const {
  return localtime::fromClock(clock_.now());
}

Task<std::vector<Album>> AlbumRepository::loadPersistedAlbums() {
  co_return sortAlbums(co_await readAlbums());
}

std::vector<Album> AlbumRepository::sortAlbums(std::vector<Album> albums) {
  std::stable_sort(albums.begin(), albums.end(), [](const Album& a, const Album& b) {
    if (a.isPinned != b.isPinned) return a.isPinned;
    if (a.isPinned) {
      if (a.pinnedAt.has_value() != b.pinnedAt.has_value()) return !a.pinnedAt.has_value();
      if (a.pinnedAt && a.pinnedAt->moment != b.pinnedAt->moment) return a.pinnedAt->moment < b.pinnedAt->moment;
    }
    if (a.updatedAt.moment != b.updatedAt.moment) return a.updatedAt.moment > b.updatedAt.moment;
    return utf16::compare(foldedTitle(a.title), foldedTitle(b.title)) < 0;
  });
  return albums;
}

Task<void> AlbumRepository::mutateAlbums(AlbumListChange change) {
  co_await withStoreLock([this, &change](Locked& locked) -> Task<void> {
    auto changed = co_await change(co_await readAlbums());
    if (changed) co_await writeAlbums(locked, sortAlbums(std::move(*changed)));
  });
}

Task<Album> AlbumRepository::updateAlbumById(std::string albumId, std::function<Album(const Album&)> change) {
  std::optional<Album> updated;
  co_await mutateAlbums([&](std::vector<Album> albums) -> Task<std::optional<std::vector<Album>>> {
    auto it = std::find_if(albums.begin(), albums.end(), [&](const Album& a) { return a.id == albumId; });
    if (it == albums.end()) throw StorageStateError("The selected album could not be found.");
    *it = change(*it);
    updated = *it;
    co_return albums;
  });
  co_return std::move(*updated);
}

Task<void> AlbumRepository::updatePersistedPreviewPath(std::string albumId, std::string previewPath,
                                                       std::optional<AlbumAutoCover> autoCover) {
  co_await mutateAlbums([&](std::vector<Album> albums) -> Task<std::optional<std::vector<Album>>> {
    auto it = std::find_if(albums.begin(), albums.end(), [&](const Album& a) { return a.id == albumId; });
    if (it == albums.end()) co_return std::nullopt;
    if (it->previewPath == previewPath && (!autoCover || autoCover == it->autoCover)) co_return std::nullopt;
    *it = it->copyWith({.autoCover = autoCover, .previewPath = previewPath});
    co_return albums;
  });
}

// --- Media of one album. ---

Task<std::optional<std::string>> AlbumRepository::albumFolderFor(const std::string& albumId) {
  auto albums = co_await readAlbums();
  auto it = std::find_if(albums.begin(), albums.end(), [&](const Album& a) { return a.id == albumId; });
  if (it == albums.end()) co_return std::nullopt;
  if (!nonEmpty(it->directoryPath) && it->storageType != AlbumStorageType::managed) co_return std::nullopt;
  co_return co_await resolveAlbumDirectory(*it);
}

Task<std::vector<AlbumMediaItem>> AlbumRepository::loadAlbumMedia(std::string albumId) {
  auto folder = co_await albumFolderFor(albumId);
  if (!folder) co_return std::vector<AlbumMediaItem>{};
  co_return co_await backend_->listMediaItems(albumId, *folder);
}

namespace {

// The end of a stream that another coroutine waits for.
struct StreamEnd {
  bool ended = false;
  std::exception_ptr error;
  std::coroutine_handle<> waiter;

  bool await_ready() const noexcept { return ended; }
  void await_suspend(std::coroutine_handle<> waiting) noexcept { waiter = waiting; }
  void await_resume() const {
    if (error) std::rethrow_exception(error);
  }
  void finish(std::exception_ptr failure = nullptr) {
    if (ended) return;
    ended = true;
    error = failure;
    if (auto waiting = std::exchange(waiter, {})) waiting.resume();
  }
};

}  // namespace

Stream<std::vector<AlbumMediaItem>> AlbumRepository::streamAlbumMedia(std::string albumId) {
  using Batch = std::vector<AlbumMediaItem>;
  return Stream<Batch>([this, albumId = std::move(albumId)](StreamSink<Batch> sink) -> Task<void> {
    auto folder = co_await albumFolderFor(albumId);
    if (!folder || sink.cancelled()) co_return;
    StreamEnd end;
    StreamSubscription inner;
    inner = backend_->streamMediaItemBatches(albumId, *folder)
                .listen(
                    [&](Batch batch) {
                      if (sink.cancelled()) {
                        inner.cancel();
                        end.finish();
                        return;
                      }
                      sink.add(std::move(batch));
                    },
                    [&](std::exception_ptr error) { end.finish(error); }, [&] { end.finish(); });
    co_await end;
  });
}

// --- Listing caches. ---

Task<void> AlbumRepository::writeMediaCache(std::string albumId, std::vector<AlbumMediaItem> items,
                                            std::optional<std::string> sortKey) {
  try {
    // A large album's order entry is megabytes: it is made and encoded on a
    // worker, never on the loop's thread.
    auto make = [items = std::move(items), sortKey = std::move(sortKey), albumId]() {
      auto entry = [&](std::size_t count) {
        BoxList list;
        list.items.reserve(count);
        for (std::size_t i = 0; i < count; ++i) list.items.push_back(boxValueFromJson(items[i].toJson()));
        BoxMap map;
        map.entries.emplace_back(BoxValue("sortKey"), sortKey ? BoxValue(*sortKey) : BoxValue());
        map.entries.emplace_back(BoxValue("items"), BoxValue(std::move(list)));
        return BoxValue(std::move(map));
      };
      std::vector<std::pair<BoxKey, BoxValue>> entries;
      entries.emplace_back(BoxKey(kMediaOrderPrefix + albumId), entry(items.size()));
      entries.emplace_back(BoxKey(kMediaPreviewPrefix + albumId), entry(std::min(items.size(), kMediaCacheHeadSize)));
      return entries;
    };
    auto box = co_await openBox();
    co_await box->putAllMade(std::move(make));
  } catch (...) {
    log::debug("Album listing cache not written: " + log::describe(std::current_exception()));
  }
}

Task<std::optional<std::vector<AlbumMediaItem>>> AlbumRepository::readMediaCache(std::string key,
                                                                                 std::optional<std::string> sortKey,
                                                                                 bool checkFiles) {
  try {
    auto box = co_await openBox();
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
        if (!text || *text != *sortKey) return std::nullopt;
      }
      std::vector<AlbumMediaItem> items;
      if (const auto* list = storedItems ? storedItems->getIf<BoxList>() : nullptr) {
        items.reserve(list->items.size());
        for (const auto& element : list->items) {
          if (!element.is<BoxMap>()) continue;
          if (auto item = AlbumMediaItem::fromJson(jsonFromBoxValue(element))) items.push_back(std::move(*item));
        }
      }
      return items;
    });
    if (!parsed) co_return std::nullopt;
    std::vector<AlbumMediaItem> items = std::move(*parsed);
    if (checkFiles && !items.empty()) {
      items = co_await onWorker(Lane::io, [items = std::move(items)]() mutable {
        std::erase_if(items, [](const AlbumMediaItem& item) {
          std::error_code ec;
          return !std::filesystem::exists(item.path, ec);
        });
        return std::move(items);
      });
    }
    if (items.empty()) co_return std::nullopt;
    co_return items;
  } catch (...) {
    co_return std::nullopt;
  }
}

Task<std::optional<std::vector<AlbumMediaItem>>> AlbumRepository::readMediaCacheAll(
    std::string albumId, std::optional<std::string> sortKey) {
  co_return co_await readMediaCache(kMediaOrderPrefix + albumId, std::move(sortKey), false);
}

Task<std::optional<std::vector<AlbumMediaItem>>> AlbumRepository::readMediaCacheHead(
    std::string albumId, std::optional<std::string> sortKey) {
  co_return co_await readMediaCache(kMediaPreviewPrefix + albumId, std::move(sortKey), true);
}

Task<void> AlbumRepository::invalidateMediaPreviewCache(std::string albumId) {
  try {
    auto box = co_await openBox();
    co_await box->removeAll({BoxKey(kMediaPreviewPrefix + albumId), BoxKey(kMediaOrderPrefix + albumId)});
  } catch (...) {
    log::debug("Album listing cache not dropped: " + log::describe(std::current_exception()));
  }
}

Task<void> AlbumRepository::invalidateMediaPreviewCacheForPath(std::string path) {
  try {
    const std::string target = normalizePath(path);
    auto albums = co_await readAlbums();
    std::vector<BoxKey> keys;
    for (const auto& album : albums) {
      if (!nonEmpty(album.directoryPath) || !isStrictlyInside(normalizePath(*album.directoryPath), target)) continue;
      keys.emplace_back(kMediaPreviewPrefix + album.id);
      keys.emplace_back(kMediaOrderPrefix + album.id);
    }
    if (keys.empty()) co_return;
    auto box = co_await openBox();
    co_await box->removeAll(std::move(keys));
  } catch (...) {
    log::debug("Album listing caches not dropped: " + log::describe(std::current_exception()));
  }
}

Task<void> AlbumRepository::invalidateAllMediaPreviewCaches() {
  try {
    auto box = co_await openBox();
    std::vector<BoxKey> keys;
    for (const auto& key : box->keys()) {
      const auto* text = std::get_if<std::string>(&key);
      if (text && (text->starts_with(kMediaPreviewPrefix) || text->starts_with(kMediaOrderPrefix))) keys.push_back(key);
    }
    if (!keys.empty()) co_await box->removeAll(std::move(keys));
  } catch (...) {
    log::debug("Album listing caches not dropped: " + log::describe(std::current_exception()));
  }
}

Task<void> AlbumRepository::invalidateListingsOfChangedAlbums(const std::vector<Album>& before,
                                                              const std::vector<Album>& after) {
  std::unordered_map<std::string, const Album*> earlier;
  for (const auto& album : before) earlier.emplace(album.id, &album);
  std::vector<BoxKey> keys;
  for (const auto& album : after) {
    auto it = earlier.find(album.id);
    if (it == earlier.end()) continue;
    const Album& old = *it->second;
    if (old.itemCount == album.itemCount && old.imageCount == album.imageCount && old.videoCount == album.videoCount &&
        old.storageBytes == album.storageBytes && old.updatedAt == album.updatedAt)
      continue;
    keys.emplace_back(kMediaPreviewPrefix + album.id);
    keys.emplace_back(kMediaOrderPrefix + album.id);
  }
  if (keys.empty()) co_return;
  try {
    auto box = co_await openBox();
    co_await box->removeAll(std::move(keys));
  } catch (...) {
    log::debug("Album listing caches not dropped: " + log::describe(std::current_exception()));
  }
}

// --- Names. ---

std::string AlbumRepository::sanitizeFileName(std::string_view name) const {
  return lumarex::sanitizeFileName(name, options_.windowsSafeNames);
}

std::string AlbumRepository::sanitizeDirectoryName(std::string_view title) const {
  return lumarex::sanitizeDirectoryName(title, options_.windowsSafeNames);
}

std::string AlbumRepository::uniqueAlbumTitle(const std::vector<Album>& albums, std::string_view title) {
  std::vector<std::string> titles;
  titles.reserve(albums.size());
  for (const auto& album : albums) titles.push_back(album.title);
  return lumarex::uniqueAlbumTitle(titles, title);
}

}  // namespace lumarex
