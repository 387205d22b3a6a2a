#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "core/log.hpp"
#include "core/on_worker.hpp"
#include "core/utf16.hpp"
#include "media/library/album_names.hpp"
#include "media/library/media_paths.hpp"
#include "repositories/albums/album_repository.hpp"
#include "repositories/albums/album_storage_errors.hpp"
#include "repositories/albums/stale_staging_files.hpp"

// Changes the user makes to an existing album. Folder moves and deletions
// run outside the store lock; only the record write takes it.
namespace lumarex {

namespace {

const char* const kAlbumNotFound = "The selected album could not be found.";

bool nonEmpty(const std::optional<std::string>& text) {
  return text && !text->empty();
}

std::string parentFolder(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

Album findAlbum(const std::vector<Album>& albums, const std::string& albumId) {
  auto it = std::find_if(albums.begin(), albums.end(), [&](const Album& a) { return a.id == albumId; });
  if (it == albums.end()) throw StorageStateError(kAlbumNotFound);
  return *it;
}

// A path inside `from` moved to the same place inside `to`; other paths
// stay.
std::optional<std::string> rebased(const std::optional<std::string>& path, const std::string& from,
                                   const std::string& to) {
  if (!nonEmpty(path)) return path;
  const std::string normalized = normalizePath(*path);
  if (!isStrictlyInside(from, normalized)) return path;
  return to + normalized.substr(from.ends_with('/') ? from.size() - 1 : from.size());
}

}  // namespace

Task<bool> AlbumRepository::keepsFolderInPlace(Album album) {
  if (!options_.keepLinkedFolders || album.storageType != AlbumStorageType::linked || !nonEmpty(album.directoryPath))
    co_return false;
  const auto root = co_await resolveLocalAlbumsRootPath();
  if (!nonEmpty(root) || !folderWithin(*root, *album.directoryPath)) co_return true;
  // Inside by its path; but a link in the albums folder may lead to a
  // folder elsewhere, whose files are not the library's: decide on where
  // both really are (each as written when it cannot be resolved).
  const auto [realRoot, realFolder] = co_await onWorker(Lane::io, [root = *root, folder = *album.directoryPath] {
    const auto real = [](const std::string& path) {
      std::error_code error;
      const auto resolved = std::filesystem::canonical(path, error);
      return error ? path : resolved.string();
    };
    return std::pair{real(root), real(folder)};
  });
  co_return !folderWithin(realRoot, realFolder);
}

Task<Album> AlbumRepository::renameAlbum(std::string albumId, std::string title) {
  // The record could not store such a title; refused before the folder moves.
  if (!utf16::isValidUtf8(title)) throw StorageArgumentError("The album name is not valid text.");
  // Only this album's folder is scanned again; the others' records serve.
  const auto albums = co_await reloadAlbums(std::set<std::string>{albumId});
  const Album album = findAlbum(albums, albumId);
  if (co_await keepsFolderInPlace(album))
    throw StorageUnsupportedError("A folder linked from outside the library is renamed where it lives.");
  std::string newTitle;
  if (album.shared) {
    newTitle = normalizedAlbumTitle(title);
  } else {
    std::vector<Album> others;
    std::copy_if(albums.begin(), albums.end(), std::back_inserter(others),
                 [&](const Album& a) { return a.id != albumId; });
    newTitle = uniqueAlbumTitle(others, title);
  }
  std::optional<std::string> folder = album.directoryPath;
  if (!nonEmpty(folder) && !album.shared && album.storageType == AlbumStorageType::managed)
    folder = co_await resolveAlbumDirectory(album);
  std::optional<std::string> movedFrom;
  if (!album.shared && nonEmpty(folder) && !co_await folderHoldsLibrary(albums, album)) {
    // A folder made under the chosen name meanwhile fails the move; the
    // next free name is chosen then.
    for (int attempt = 1;; ++attempt) {
      const std::string target = co_await uniqueDirectoryPath(parentFolder(normalizePath(*folder)), newTitle, *folder);
      if (normalizePath(target) == normalizePath(*folder)) break;
      std::exception_ptr failure;
      try {
        co_await backend_->moveDirectory(*folder, target);
        movedFrom = normalizePath(*folder);
        folder = normalizePath(target);
        break;
      } catch (...) {
        failure = std::current_exception();
      }
      if (attempt == 3 || !failedAsAlreadyExisting(failure)) std::rethrow_exception(failure);
    }
  }
  if (movedFrom) co_await invalidateMediaPreviewCache(albumId);
  const auto time = now();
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
  co_await mutateAlbums([&](std::vector<Album> stored) -> Task<std::optional<std::vector<Album>>> {
    auto it = std::find_if(stored.begin(), stored.end(), [&](const Album& a) { return a.id == albumId; });
    if (it == stored.end()) co_return std::nullopt;
    *it = applyTo(*it);
    co_return stored;
  });
  co_return result;
}

Task<bool> AlbumRepository::removeAlbumDirectorySparingForeignFiles(std::string folder) {
  for (const char* name : kSparedMarkerNames) co_await backend_->deleteFile(folder + "/" + name);
  co_return co_await backend_->deleteDirectoryIfEmpty(folder);
}

Task<void> AlbumRepository::sweepLeftoverStagingFiles() {
  std::set<std::string> folders;
  for (const auto& album : co_await withStoreLock([this](Locked&) { return readAlbums(); })) {
    if (nonEmpty(album.directoryPath)) folders.insert(*album.directoryPath);
  }
  for (const auto& folder : folders) {
    co_await withDirectoryLock(folder,
                               [&]() -> Task<void> { co_await sweepPlatformStaleCopyFiles({folder}, madeAt_); });
  }
}

Task<void> AlbumRepository::removeEmptiedSubfolders(std::string folder) {
  // Deepest first; a folder that still holds anything stays.
  std::vector<std::string> subfolders;
  try {
    subfolders = co_await backend_->listDirectories(folder);
  } catch (...) {
    co_return;
  }
  for (const auto& sub : subfolders) {
    co_await removeEmptiedSubfolders(sub);
    try {
      co_await backend_->deleteDirectoryIfEmpty(sub);
    } catch (...) {
      log::debug("Album subfolder kept: " + log::describe(std::current_exception()));
    }
  }
}

Task<AlbumFolderFate> AlbumRepository::folderFate(Album album) {
  if (co_await keepsFolderInPlace(album)) co_return AlbumFolderFate::keptLinkedFromElsewhere;
  const auto albums = co_await withStoreLock([this](Locked&) { return readAlbums(); });
  if (co_await folderHoldsLibrary(albums, album)) co_return AlbumFolderFate::keptHoldsOtherAlbums;
  if (co_await isFromAnotherLibraryLocation(album)) co_return AlbumFolderFate::keptInAnotherLibraryLocation;
  co_return AlbumFolderFate::deleted;
}

Task<void> AlbumRepository::deleteAlbum(std::string albumId) {
  // Only this album's folder is scanned again; the others' records serve.
  const auto albums = co_await reloadAlbums(std::set<std::string>{albumId});
  const Album album = findAlbum(albums, albumId);
  if (co_await folderFate(album) == AlbumFolderFate::deleted) {
    std::optional<std::string> folder = album.directoryPath;
    if (!nonEmpty(folder) && album.storageType == AlbumStorageType::managed)
      folder = co_await resolveAlbumDirectory(album);
    if (nonEmpty(folder) && co_await backend_->directoryExists(*folder)) {
      // Only what the album lists goes: RAW files, hidden folders, sidecars
      // and other programs' files are not the album's to delete.
      for (const auto& item : co_await backend_->listMediaItems(albumId, *folder)) {
        co_await backend_->deleteFile(item.path);
      }
      co_await removeEmptiedSubfolders(*folder);
      if (!co_await removeAlbumDirectorySparingForeignFiles(*folder))
        log::warning("Album folder kept, it still holds files the album does not list: " + *folder);
    }
  }
  co_await withStoreLock([&](Locked& locked) -> Task<void> {
    co_await store_.rememberRemovedAlbumIds(locked, {albumId});
    auto stored = co_await readAlbums();
    std::erase_if(stored, [&](const Album& a) { return a.id == albumId; });
    co_await writeAlbums(locked, sortAlbums(std::move(stored)));
  });
  co_await invalidateMediaPreviewCache(albumId);
}

Task<Album> AlbumRepository::togglePinned(std::string albumId) {
  const auto time = now();
  co_return co_await updateAlbumById(albumId, [time](const Album& album) {
    Album changed = album;
    changed.isPinned = !album.isPinned;
    changed.pinnedAt = changed.isPinned ? std::optional(RecordTime::local(time)) : std::nullopt;
    changed.metadataUpdatedAt = time;
    return changed;
  });
}

Task<Album> AlbumRepository::toggleFavorite(std::string albumId) {
  const auto time = now();
  co_return co_await updateAlbumById(albumId, [time](const Album& album) {
    Album changed = album;
    changed.isFavorite = !album.isFavorite;
    changed.metadataUpdatedAt = time;
    return changed;
  });
}

Task<Album> AlbumRepository::setAlbumCoverImage(std::string albumId, std::optional<std::string> path) {
  co_return co_await updateAlbumById(albumId, [&path](const Album& album) {
    Album changed = album;
    changed.customCoverPath = path;
    return changed;
  });
}

}  // namespace lumarex
