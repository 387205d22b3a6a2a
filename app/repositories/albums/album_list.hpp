#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/local_time.hpp"
#include "core/task.hpp"
#include "models/album.hpp"
#include "repositories/albums/album_storage_backend.hpp"
#include "repositories/albums/album_store.hpp"

// The album list as the operations change it: its order, new records, and
// the read-change-write of the list under the store lock.
namespace lumarex {

// Pinned first (without a pin time before those with one, then earliest
// pinned), then newest `updatedAt`, then title lower-cased.
std::vector<Album> sortAlbums(std::vector<Album> albums);

// `title` made unique, ignoring case, among the albums' titles.
std::string uniqueTitleAmong(const std::vector<Album>& albums, std::string_view title);

std::string newAlbumId();

// The record of a folder as scanned, with colours and shape from its id.
Album buildAlbum(const std::string& directoryPath, const std::string& id, const AlbumDirectoryStats& stats,
                 AlbumStorageType storageType, const std::string& title);

// The album of that id; StorageStateError when there is none.
Album findAlbum(const std::vector<Album>& albums, const std::string& albumId);

// The album of that id as stored once every write queued before has ended;
// StorageStateError when there is none.
Task<Album> storedAlbum(AlbumStore& store, std::string albumId);

// A managed album's record after files came into its folder: updated at
// `time`, with `previewPath` as its cover when given. None when the album
// is gone.
Task<std::optional<Album>> recordImportInManagedAlbum(AlbumStore& store, std::string albumId, localtime::Moment time,
                                                      std::optional<std::string> previewPath);

// Reads the list, hands it to `change` and writes what it returns in album
// order; none writes nothing, and neither does a change that throws.
using AlbumListChange = std::function<Task<std::optional<std::vector<Album>>>(std::vector<Album>)>;
Task<void> changeAlbumList(AlbumStore& store, const AlbumStore::Locked& locked, const AlbumListChange& change);
// The same in a store-lock turn of its own.
Task<void> mutateAlbums(AlbumStore& store, AlbumListChange change);
// Replaces the album of that id by `change(album)` and answers the new
// album; StorageStateError when no album has the id.
Task<Album> updateAlbumById(AlbumStore& store, std::string albumId, std::function<Album(const Album&)> change);

}  // namespace lumarex
