/*
 * Brings files into album folders by copy or move, deletes them again, and keeps the album records
 * and cached listings in step. The entry points share one path: look up the album, let the folder
 * rules name a folder to write into, transfer file by file, then note the import on managed albums
 * and forget the listings of the albums touched. Copies run under the folder's lock, taken anew
 * for each file. The bulk operations collect failures per file and go on, while the single-file
 * ones and importFiles let the exception out.
 */
#include "repositories/albums/album_import.hpp"

#include <algorithm>
#include <exception>
#include <set>

#include "core/log.hpp"
#include "core/trim_white_space.hpp"
#include "media/library/album_names.hpp"
#include "media/library/file_extensions.hpp"
#include "media/library/file_name_fitting.hpp"
#include "media/library/media_paths.hpp"
#include "repositories/albums/album_list.hpp"
#include "repositories/albums/album_path_text.hpp"
#include "repositories/albums/album_storage_errors.hpp"

namespace lumarex {

// A non-blank newAlbumTitle wins over albumId, which is then not read. The first file that fails
// ends the import with its exception, and files copied before it stay in the folder.
Task<AlbumOperationResult> AlbumImport::importFiles(std::vector<ImportedAsset> assets, std::string albumId,
                                                    std::optional<std::string> newAlbumTitle, bool refresh) {
  if (assets.empty()) throw StorageArgumentError("At least one file is required.");
  Album target;
  const std::string title = newAlbumTitle ? std::string(trimWhiteSpace(*newAlbumTitle)) : std::string();
  // The title was trimmed, so one made of white space counts as no title and the existing album is
  // used.
  if (!title.empty()) {
    co_await loading_.reload(std::set<std::string>{});
    target = co_await creation_.createLocalAlbum(title);
  } else {
    target = co_await storedAlbum(parts_.store, albumId);
  }
  // Resolved before the first copy, so a linked album whose folder is gone fails here with nothing
  // written.
  const std::string folder = co_await parts_.folders.folderToWriteInto(target);
  const auto time = parts_.now();
  std::optional<std::string> previewCandidate;
  for (auto& asset : assets) {
    // The lock is held for one file at a time, which lets other writes queued on this folder run
    // between the files of a long import. copyIntoFolder needs it held while it picks a free name.
    co_await parts_.folders.withDirectoryLock(folder, [&]() -> Task<void> {
      const std::string destination = co_await parts_.folders.copyIntoFolder(
          folder, asset.name, asset.hasPath() ? asset.path : std::nullopt, asset.bytes);
      // Each image overwrites the one before, so the last one becomes the candidate: after a.jpg,
      // b.mp4 and c.png it is the stored path of c.png.
      if (isImageAsset(destination)) previewCandidate = destination;
    });
  }
  if (target.storageType == AlbumStorageType::managed) {
    // Without an updated record in the answer, target keeps the state read or created above.
    if (auto updated = co_await recordImportInManagedAlbum(parts_.store, target.id, time, previewCandidate))
      target = std::move(*updated);
  }
  co_await parts_.listings.forget(target.id);
  if (refresh) {
    auto reloaded = co_await loading_.reload(std::set<std::string>{target.id});
    auto it = std::find_if(reloaded.begin(), reloaded.end(), [&](const Album& a) { return a.id == target.id; });
    // An album that the reload no longer lists falls through to the return below, which answers
    // with target instead.
    if (it != reloaded.end()) co_return AlbumOperationResult{*it};
  }
  co_return AlbumOperationResult{std::move(target)};
}

// The capture goes to the requested album only when that is in the stored list and not outside the
// current library roots; otherwise the default camera album takes it.
Task<AlbumOperationResult> AlbumImport::addCameraCapture(ImportedAsset asset, std::optional<std::string> albumId) {
  auto albums = co_await parts_.store.withStoreLock([this](const AlbumStore::Locked&) { return parts_.store.read(); });
  const auto roots = co_await parts_.folders.libraryRoots();
  std::optional<Album> album;
  if (nonEmpty(albumId)) {
    auto it = std::find_if(albums.begin(), albums.end(), [&](const Album& a) { return a.id == *albumId; });
    if (it != albums.end() && !parts_.folders.outsideLibrary(*it, roots)) album = *it;
  }
  if (!album) album = co_await creation_.ensureDefaultCameraAlbum();
  // Handing over the same capture twice ends here; without this check the second copy would be
  // stored again under a name with " (2)".
  if (co_await holdsSameFile(*album, asset)) co_return AlbumOperationResult{std::move(*album)};
  co_return co_await importFiles({std::move(asset)}, album->id, std::nullopt, false);
}

// Compares name and byte length only, never contents: a present file of 2048 bytes matches an
// incoming one of 2048 bytes and not one of 2049. Any error answers false, so a failed check leads
// to an import and not to a dropped capture.
Task<bool> AlbumImport::holdsSameFile(Album album, ImportedAsset asset) {
  try {
    const std::string folder = co_await parts_.folders.folderToWriteInto(std::move(album));
    // A name that would leave the folder cannot name a file in it.
    if (asset.name.empty() || asset.name.find('/') != std::string::npos || asset.name == "." || asset.name == "..")
      co_return false;
    const auto present = co_await parts_.backend.fileLength(joinPath(folder, asset.name));
    if (!present) co_return false;
    // Stays empty when the asset has neither path nor bytes, and the answer is then false.
    std::optional<std::int64_t> incoming;
    if (asset.hasPath()) {
      incoming = co_await parts_.backend.fileLength(*asset.path);
    } else if (asset.bytes) {
      incoming = static_cast<std::int64_t>(asset.bytes->size());
    }
    co_return incoming&&* incoming == *present;
  } catch (...) {
    co_return false;
  }
}

// An unknown album or unavailable folder throws for the whole call, as both are resolved outside
// the try. After that a failing file only moves its item to failed.
Task<AlbumFilesTransferOutcome> AlbumImport::copyFilesIntoAlbum(std::vector<AlbumMediaItem> items, Progress onProgress,
                                                                std::string albumId) {
  Album album = co_await storedAlbum(parts_.store, albumId);
  const std::string folder = co_await parts_.folders.folderToWriteInto(album);
  AlbumFilesTransferOutcome outcome;
  std::optional<std::string> previewCandidate;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const auto& item = items[k];
    try {
      const std::string destination = co_await parts_.folders.withDirectoryLock(folder, [&]() -> Task<std::string> {
        co_return co_await parts_.folders.copyIntoFolder(folder, item.fileName, item.path, std::nullopt);
      });
      // Keyed by source path: when the same path is listed twice, both copies are made but only
      // the later destination is kept here.
      outcome.destinationsBySourcePath[item.path] = destination;
      outcome.succeeded.push_back(item);
      if (isImageAsset(item.fileName)) previewCandidate = destination;
    } catch (...) {
      log::debug("Album file copy failed: " + log::describe(std::current_exception()));
      outcome.failed.push_back(item);
    }
    // Failed items count as well: with three items and the second failing, the calls are 1 of 3, 2
    // of 3 and 3 of 3.
    if (onProgress) onProgress(k + 1, items.size());
  }
  if (!outcome.succeeded.empty()) {
    if (album.storageType == AlbumStorageType::managed)
      co_await recordImportInManagedAlbum(parts_.store, albumId, parts_.now(), previewCandidate);
    co_await parts_.listings.forget(albumId);
  }
  co_return outcome;
}

Task<AlbumFilesOutcome> AlbumImport::copyLocalFilesToAlbum(std::vector<AlbumMediaItem> items, Progress onProgress,
                                                           std::string albumId) {
  auto outcome = co_await copyFilesIntoAlbum(std::move(items), std::move(onProgress), std::move(albumId));
  co_return AlbumFilesOutcome{std::move(outcome.failed), std::move(outcome.succeeded)};
}

Task<std::string> AlbumImport::copyLocalFileToAlbum(AlbumMediaItem item, std::string albumId) {
  auto outcome = co_await copyFilesIntoAlbum({item}, {}, albumId);
  if (outcome.succeeded.empty()) {
    // The bulk form keeps going past failures; one file fails with its
    // error, so copy it again outside the bulk form to learn it.
    Album album = co_await storedAlbum(parts_.store, albumId);
    const std::string folder = co_await parts_.folders.folderToWriteInto(album);
    co_return co_await parts_.folders.withDirectoryLock(folder, [&]() -> Task<std::string> {
      co_return co_await parts_.folders.copyIntoFolder(folder, item.fileName, item.path, std::nullopt);
    });
  }
  // The one item succeeded, so its path is a key and at() finds it.
  co_return outcome.destinationsBySourcePath.at(item.path);
}

Task<std::string> AlbumImport::moveLocalFileToAlbum(AlbumMediaItem item, std::string albumId) {
  Album album = co_await storedAlbum(parts_.store, albumId);
  const std::string folder = co_await parts_.folders.folderToWriteInto(album);
  // moveIntoFolder takes the folder lock itself. Wrapping this call in withDirectoryLock would
  // make it wait for a write that is waiting for it.
  const std::string destination = co_await parts_.folders.moveIntoFolder(item.path, folder, item.fileName);
  if (album.storageType == AlbumStorageType::managed)
    co_await recordImportInManagedAlbum(parts_.store, albumId, parts_.now(),
                                        isImageAsset(item.fileName) ? std::optional(destination) : std::nullopt);
  // A move changes two folders, so the listing on the source side, found through the old path,
  // goes as well as the target's.
  co_await parts_.listings.forgetForPath(item.path);
  co_await parts_.listings.forget(albumId);
  co_return destination;
}

Task<AlbumFilesTransferOutcome> AlbumImport::moveLocalFilesToAlbum(std::vector<AlbumMediaItem> items,
                                                                   Progress onProgress, std::string albumId) {
  Album album = co_await storedAlbum(parts_.store, albumId);
  const std::string folder = co_await parts_.folders.folderToWriteInto(album);
  AlbumFilesTransferOutcome outcome;
  std::optional<std::string> previewCandidate;
  std::set<std::string> sourceAlbums;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const auto& item = items[k];
    try {
      const std::string destination = co_await parts_.folders.moveIntoFolder(item.path, folder, item.fileName);
      outcome.destinationsBySourcePath[item.path] = destination;
      outcome.succeeded.push_back(item);
      // A set, so a source album that gave many files has its listing forgotten once.
      sourceAlbums.insert(item.albumId);
      if (isImageAsset(item.fileName)) previewCandidate = destination;
    } catch (...) {
      log::debug("Album file move failed: " + log::describe(std::current_exception()));
      outcome.failed.push_back(item);
    }
    if (onProgress) onProgress(k + 1, items.size());
  }
  if (!outcome.succeeded.empty()) {
    if (album.storageType == AlbumStorageType::managed)
      co_await recordImportInManagedAlbum(parts_.store, albumId, parts_.now(), previewCandidate);
    co_await parts_.listings.forget(albumId);
    for (const auto& source : sourceAlbums) co_await parts_.listings.forget(source);
  }
  co_return outcome;
}

Task<void> AlbumImport::deleteLocalFile(std::string path, bool allowUserConsent) {
  // The shared-media deletion service that consent would reach deletes
  // nothing on this platform, so the first error stands either way.
  (void)allowUserConsent;
  co_await parts_.backend.deleteFile(path);
  // Reached only when the deletion succeeded; the caller gives no album id, so the listing is
  // found by path.
  co_await parts_.listings.forgetForPath(path);
}

// Only albums that really lost a file are collected, and their listings are forgotten after the
// last deletion.
Task<AlbumFilesOutcome> AlbumImport::deleteLocalFiles(std::vector<AlbumMediaItem> items, Progress onProgress) {
  AlbumFilesOutcome outcome;
  std::set<std::string> albums;
  for (std::size_t k = 0; k < items.size(); ++k) {
    try {
      co_await parts_.backend.deleteFile(items[k].path);
      outcome.succeeded.push_back(items[k]);
      albums.insert(items[k].albumId);
    } catch (...) {
      log::debug("Album file not deleted: " + log::describe(std::current_exception()));
      outcome.failed.push_back(items[k]);
    }
    if (onProgress) onProgress(k + 1, items.size());
  }
  for (const auto& albumId : albums) co_await parts_.listings.forget(albumId);
  co_return outcome;
}

// Answers a path only if a file is there now. It looks for the plain name alone: for clip.mp4, a
// copy that was stored as "clip (2).mp4" is not found.
Task<std::optional<std::string>> AlbumImport::existingFilePathInAlbum(std::string albumId, std::string fileName) {
  auto albums = co_await parts_.store.withStoreLock([this](const AlbumStore::Locked&) { return parts_.store.read(); });
  auto it = std::find_if(albums.begin(), albums.end(), [&](const Album& a) { return a.id == albumId; });
  if (it == albums.end()) co_return std::nullopt;
  std::string folder;
  if (nonEmpty(it->directoryPath)) {
    folder = *it->directoryPath;
  } else if (it->storageType == AlbumStorageType::managed) {
    // The folder path is worked out without making the folder, unlike folderToWriteInto, so a mere
    // query leaves the disk as it was.
    folder = normalizePath(
        joinPath(co_await parts_.folders.requireRepositoryRoot(), parts_.folders.sanitizeFileName(it->id)));
  } else {
    co_return std::nullopt;
  }
  // One look answers for the folder too: no file is there when the folder
  // is not (the sync engine asks this once per downloaded file).
  const auto [base, extension] = splitFileName(parts_.folders.sanitizeFileName(fileName));
  // Sanitised and fitted like the names copyIntoFolder writes; if the two differed, stored files
  // would be reported as absent.
  const std::string candidate = joinPath(folder, fittedFileName(base, extension));
  if (!co_await parts_.backend.fileExists(candidate)) co_return std::nullopt;
  co_return candidate;
}
}  // namespace lumarex
