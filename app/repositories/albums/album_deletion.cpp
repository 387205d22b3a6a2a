/*
 * Works out what deleting an album does to its folder and then carries the delete out. folderFate
 * asks its questions in order and the first that applies decides, so `deleted` is left when none
 * does. deleteAlbum rescans, removes files and folder, and takes the store lock for the record
 * last; an error thrown while files go ends it before the record is touched, so the album stays
 * listed.
 */
#include "repositories/albums/album_deletion.hpp"

#include <set>

#include "core/log.hpp"
#include "repositories/albums/album_list.hpp"
#include "repositories/albums/album_path_text.hpp"

namespace lumarex {

Task<AlbumFolderFate> AlbumDeletion::folderFate(Album album) {
  if (co_await parts_.folders.keepsFolderInPlace(album)) co_return AlbumFolderFate::keptLinkedFromElsewhere;
  const auto albums =
      co_await parts_.store.withStoreLock([this](const AlbumStore::Locked&) { return parts_.store.read(); });
  if (co_await parts_.folders.folderHoldsLibrary(albums, album)) co_return AlbumFolderFate::keptHoldsOtherAlbums;
  if (co_await parts_.folders.isFromAnotherLibraryLocation(album))
    co_return AlbumFolderFate::keptInAnotherLibraryLocation;
  co_return AlbumFolderFate::deleted;
}

Task<void> AlbumDeletion::deleteAlbum(std::string albumId) {
  // Only this album's folder is scanned again; the others' records serve.
  const auto albums = co_await loading_.reload(std::set<std::string>{albumId});
  const Album album = findAlbum(albums, albumId);
  if (co_await folderFate(album) == AlbumFolderFate::deleted) {
    // A managed album may have no stored path; resolveAlbumDirectory then derives one from its id.
    std::optional<std::string> folder = album.directoryPath;
    if (!nonEmpty(folder) && album.storageType == AlbumStorageType::managed)
      folder = co_await parts_.folders.resolveAlbumDirectory(album);
    if (nonEmpty(folder) && co_await parts_.backend.directoryExists(*folder)) {
      // Only what the album lists goes: RAW files, hidden folders, sidecars
      // and other programs' files are not the album's to delete.
      for (const auto& item : co_await parts_.backend.listMediaItems(albumId, *folder)) {
        co_await parts_.backend.deleteFile(item.path);
      }
      co_await parts_.folders.removeEmptiedSubfolders(*folder);
      if (!co_await parts_.folders.removeAlbumDirectorySparingForeignFiles(*folder))
        log::warning("Album folder kept, it still holds files the album does not list: " + *folder);
    }
  }
  co_await parts_.store.withStoreLock([&](const AlbumStore::Locked& locked) -> Task<void> {
    co_await parts_.store.rememberRemovedAlbumIds(locked, {albumId});
    // Read again under the lock: the list may have changed while files were being deleted, and
    // writing back `albums` would undo that.
    auto stored = co_await parts_.store.read();
    std::erase_if(stored, [&](const Album& a) { return a.id == albumId; });
    co_await parts_.store.write(locked, sortAlbums(std::move(stored)));
  });
  co_await parts_.listings.forget(albumId);
}

}  // namespace lumarex
