/*
 * Keeps the rules for ordering, building and changing the album list. Changes pass through
 * changeAlbumList, which reads the stored list, lets a callback edit a copy and writes the answer
 * back sorted; mutateAlbums wraps that in a store-lock turn, and updateAlbumById and
 * recordImportInManagedAlbum supply callbacks that find one album by id. The two differ on a
 * missing id: the first throws, the second answers none. A caller that already holds the lock uses
 * changeAlbumList directly with its Locked.
 */
#include "repositories/albums/album_list.hpp"

#include <algorithm>

#include "core/random_uuid.hpp"
#include "core/utf16.hpp"
#include "media/library/album_names.hpp"
#include "models/album_placeholders.hpp"
#include "repositories/albums/album_storage_errors.hpp"

namespace lumarex {

std::vector<Album> sortAlbums(std::vector<Album> albums) {
  // Stable, so albums equal in every key keep the order they came in.
  std::stable_sort(albums.begin(), albums.end(), [](const Album& a, const Album& b) {
    if (a.isPinned != b.isPinned) return a.isPinned;
    if (a.isPinned) {
      // Two pinned albums of which one has no pin time: that one leads. With times 10:00 and 11:00
      // the 10:00 pin leads, and equal times fall through to the keys used for unpinned albums.
      if (a.pinnedAt.has_value() != b.pinnedAt.has_value()) return !a.pinnedAt.has_value();
      if (a.pinnedAt && a.pinnedAt->moment != b.pinnedAt->moment) return a.pinnedAt->moment < b.pinnedAt->moment;
    }
    if (a.updatedAt.moment != b.updatedAt.moment) return a.updatedAt.moment > b.updatedAt.moment;
    return utf16::compare(foldedTitle(a.title), foldedTitle(b.title)) < 0;
  });
  return albums;
}

std::string uniqueTitleAmong(const std::vector<Album>& albums, std::string_view title) {
  std::vector<std::string> titles;
  titles.reserve(albums.size());
  for (const auto& album : albums) titles.push_back(album.title);
  return lumarex::uniqueAlbumTitle(titles, title);
}

std::string newAlbumId() {
  return randomUuid();
}

Album buildAlbum(const std::string& directoryPath, const std::string& id, const AlbumDirectoryStats& stats,
                 AlbumStorageType storageType, const std::string& title) {
  Album album;
  album.id = id;
  album.title = title;
  album.itemCount = stats.itemCount;
  album.imageCount = stats.imageCount;
  album.videoCount = stats.videoCount;
  album.storageBytes = stats.storageBytes;
  album.accentColor = accentColorForSeed(id);
  album.aspectRatio = aspectRatioForSeed(id);
  album.directoryPath = directoryPath;
  album.storageType = storageType;
  album.previewPath = stats.previewPath;
  // Both times start as the scan's time, not the moment the record is made.
  album.updatedAt = RecordTime::local(stats.updatedAt);
  album.createdAt = album.updatedAt;
  return album;
}

Album findAlbum(const std::vector<Album>& albums, const std::string& albumId) {
  auto it = std::find_if(albums.begin(), albums.end(), [&](const Album& a) { return a.id == albumId; });
  if (it == albums.end()) throw StorageStateError("The selected album could not be found.");
  return *it;
}

Task<void> changeAlbumList(AlbumStore& store, const AlbumStore::Locked& locked, const AlbumListChange& change) {
  // A change that throws leaves here before the write, so the stored list stays as it was.
  auto changed = co_await change(co_await store.read());
  if (changed) co_await store.write(locked, sortAlbums(std::move(*changed)));
}

Task<void> mutateAlbums(AlbumStore& store, AlbumListChange change) {
  // Capturing by reference holds because this coroutine's frame, with `store` and `change`, stays
  // alive until the lock turn has ended.
  co_await store.withStoreLock(
      [&](const AlbumStore::Locked& locked) -> Task<void> { co_await changeAlbumList(store, locked, change); });
}

Task<Album> updateAlbumById(AlbumStore& store, std::string albumId, std::function<Album(const Album&)> change) {
  // Filled inside the callback, since mutateAlbums itself returns nothing.
  std::optional<Album> updated;
  co_await mutateAlbums(store, [&](std::vector<Album> albums) -> Task<std::optional<std::vector<Album>>> {
    auto it = std::find_if(albums.begin(), albums.end(), [&](const Album& a) { return a.id == albumId; });
    if (it == albums.end()) throw StorageStateError("The selected album could not be found.");
    *it = change(*it);
    updated = *it;
    co_return albums;
  });
  // Set whenever this line is reached: the callback either threw or assigned it.
  co_return std::move(*updated);
}

Task<Album> storedAlbum(AlbumStore& store, std::string albumId) {
  // The lock covers the read alone; the search below works on this turn's own copy.
  auto albums = co_await store.withStoreLock([&store](const AlbumStore::Locked&) { return store.read(); });
  auto it = std::find_if(albums.begin(), albums.end(), [&](const Album& a) { return a.id == albumId; });
  if (it == albums.end()) throw StorageStateError("The selected album could not be found.");
  co_return std::move(*it);
}

Task<std::optional<Album>> recordImportInManagedAlbum(AlbumStore& store, std::string albumId, localtime::Moment time,
                                                      std::optional<std::string> previewPath) {
  std::optional<Album> updated;
  co_await mutateAlbums(store, [&](std::vector<Album> albums) -> Task<std::optional<std::vector<Album>>> {
    auto it = std::find_if(albums.begin(), albums.end(), [&](const Album& a) { return a.id == albumId; });
    // The album may have been removed while its files were being copied. Answering none skips the
    // write and leaves `updated` empty, which tells the caller so.
    if (it == albums.end()) co_return std::nullopt;
    AlbumChanges changes;
    changes.updatedAt = RecordTime::local(time);
    // Left unset without a path, so the album keeps the cover it has.
    if (previewPath) changes.previewPath = *previewPath;
    *it = it->copyWith(changes);
    updated = *it;
    co_return albums;
  });
  co_return updated;
}

}  // namespace lumarex
