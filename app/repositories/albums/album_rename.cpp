/*
 * Renames an album by choosing its title, moving its folder where that is allowed, and then
 * updating the stored record. Refusals come before anything on disk changes, and the record is
 * written only after the move, so a failed move leaves the old title and path stored. The reloaded
 * list serves for the decisions; the final write goes through mutateAlbums and works on the list
 * as stored by then.
 */
#include "repositories/albums/album_rename.hpp"

#include <algorithm>
#include <exception>
#include <set>

#include "core/utf16.hpp"
#include "media/library/album_names.hpp"
#include "media/library/media_paths.hpp"
#include "repositories/albums/album_list.hpp"
#include "repositories/albums/album_path_text.hpp"
#include "repositories/albums/album_storage_errors.hpp"

namespace lumarex {

namespace {

// A path inside `from` moved to the same place inside `to`; other paths
// stay.
std::optional<std::string> rebased(const std::optional<std::string>& path, const std::string& from,
                                   const std::string& to) {
  if (!nonEmpty(path)) return path;
  const std::string normalized = normalizePath(*path);
  if (!isStrictlyInside(from, normalized)) return path;
  // The tail keeps its leading slash: from "/a/Old" to "/a/New", "/a/Old/x.jpg" leaves "/x.jpg"
  // and becomes "/a/New/x.jpg". When `from` ends in a slash, one character less is cut to keep it.
  return to + normalized.substr(from.ends_with('/') ? from.size() - 1 : from.size());
}

}  // namespace

Task<Album> AlbumRename::run(std::string albumId, std::string title) {
  // The record could not store such a title; refused before the folder moves.
  if (!utf16::isValidUtf8(title)) throw StorageArgumentError("The album name is not valid text.");
  // Only this album's folder is scanned again; the others' records serve.
  const auto albums = co_await loading_.reload(std::set<std::string>{albumId});
  const Album album = findAlbum(albums, albumId);
  if (co_await parts_.folders.keepsFolderInPlace(album))
    throw StorageUnsupportedError("A folder linked from outside the library is renamed where it lives.");
  std::string newTitle;
  // A shared album may have the same title as another one. For the rest, the album itself is left
  // out of the comparison, so its present title doesn't count as taken.
  if (album.shared) {
    newTitle = normalizedAlbumTitle(title);
  } else {
    std::vector<Album> others;
    std::copy_if(albums.begin(), albums.end(), std::back_inserter(others),
                 [&](const Album& a) { return a.id != albumId; });
    newTitle = uniqueTitleAmong(others, title);
  }
  std::optional<std::string> folder = album.directoryPath;
  if (!nonEmpty(folder) && !album.shared && album.storageType == AlbumStorageType::managed)
    folder = co_await parts_.folders.resolveAlbumDirectory(album);
  std::optional<std::string> movedFrom;
  if (!album.shared && nonEmpty(folder) && !co_await parts_.folders.folderHoldsLibrary(albums, album)) {
    // A folder made under the chosen name meanwhile fails the move; the
    // next free name is chosen then.
    for (int attempt = 1;; ++attempt) {
      const std::string target =
          co_await parts_.folders.uniqueDirectoryPath(parentFolder(normalizePath(*folder)), newTitle, *folder);
      // The folder already has the right name, so there is nothing to move and movedFrom stays
      // empty.
      if (normalizePath(target) == normalizePath(*folder)) break;
      std::exception_ptr failure;
      try {
        co_await parts_.backend.moveDirectory(*folder, target);
        // Saved before `folder` is overwritten, as the cover paths are rebased from the old place
        // to the new.
        movedFrom = normalizePath(*folder);
        folder = normalizePath(target);
        break;
      } catch (...) {
        failure = std::current_exception();
      }
      // Three tries at most; an error other than an existing target is thrown at once.
      if (attempt == 3 || !failedAsAlreadyExisting(failure)) std::rethrow_exception(failure);
    }
  }
  if (movedFrom) co_await parts_.listings.forget(albumId);
  const auto time = parts_.now();
  // Applied twice: to the reloaded album for the answer, and to the stored record, so that other
  // fields changed since the reload are not overwritten.
  const auto applyTo = [&](Album record) {
    if (movedFrom) {
      record.previewPath = rebased(record.previewPath, *movedFrom, *folder);
      record.customCoverPath = rebased(record.customCoverPath, *movedFrom, *folder);
    }
    record.title = newTitle;
    record.directoryPath = folder;
    record.metadataUpdatedAt = time;
    return record;
  };
  const Album result = applyTo(album);
  co_await mutateAlbums(parts_.store, [&](std::vector<Album> stored) -> Task<std::optional<std::vector<Album>>> {
    auto it = std::find_if(stored.begin(), stored.end(), [&](const Album& a) { return a.id == albumId; });
    // The album was removed meanwhile, so there is no record to change; the caller still gets
    // `result`.
    if (it == stored.end()) co_return std::nullopt;
    *it = applyTo(*it);
    co_return stored;
  });
  co_return result;
}

}  // namespace lumarex
