/*
 * Copies, moves and deletes media files for albums and keeps the album records and preview caches
 * in step. A write first finds the stored album and settles its folder, then places each file
 * under a free name, and afterwards stamps a managed album's record and drops the cached previews.
 * The bulk calls collect failures per file and go on, while the calls for one file and importFiles
 * pass the error to the caller. Folder and album are settled before the first file is touched, so
 * a missing linked folder fails the call as a whole.
 */
#include <algorithm>
#include <exception>
#include <set>

#include "core/log.hpp"
#include "core/trim_white_space.hpp"
#include "media/library/album_names.hpp"
#include "media/library/file_name_fitting.hpp"
#include "media/library/media_paths.hpp"
#include "repositories/albums/album_repository.hpp"
#include "repositories/albums/album_storage_errors.hpp"

// Putting media files into album folders and taking them out. Every write
// that chooses a free name runs the choice and the write under the folder's
// lock; the store lock is held only to read or write the album list, never
// around a copy.
namespace lumarex {

namespace {

const char* const kAlbumNotFound = "The selected album could not be found.";

// An absent path and an empty one are treated alike throughout.
bool nonEmpty(const std::optional<std::string>& text) {
  return text && !text->empty();
}

// A folder that already ends in a slash gets no second one: "/" and "a" give "/a", not "//a".
std::string joinPath(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// The n-th name tried for a file placed in `folder`: the name itself, then
// "name (2)", "name (3)", … each fitted to the file system's limit.
std::string numberedName(const std::string& folder, const std::string& base, const std::string& extension, int n) {
  // The number is handed over apart from the base, so the fitting can take it into account; n = 3
  // passes " (3)", and n = 1 passes none.
  return joinPath(folder, n == 1 ? fittedFileName(base, extension)
                                 : fittedFileName(base, extension, " (" + std::to_string(n) + ")"));
}

}  // namespace

// The base class is initialised before the members, so the message is built while both strings
// still hold their text; only then are they moved.
AlbumDirectoryUnavailableException::AlbumDirectoryUnavailableException(std::string albumId, std::string directoryPath)
    : std::runtime_error("AlbumDirectoryUnavailableException: the folder of album " + albumId + ", " + directoryPath +
                         ", is missing."),
      albumId_(std::move(albumId)),
      directoryPath_(std::move(directoryPath)) {}

// The albums folder wins over the private root, which serves when no albums folder is available.
// With neither, there is nowhere to keep managed albums and the call throws.
Task<std::string> AlbumRepository::requireRepositoryRoot() {
  auto roots = co_await libraryRoots();
  if (nonEmpty(roots.albumsRoot)) co_return *roots.albumsRoot;
  if (nonEmpty(roots.privateRoot)) co_return *roots.privateRoot;
  throw StorageUnsupportedError("Managed storage is not available on this device.");
}

// A stored path is taken as it is. Without one, a managed album gets a folder named after its id,
// while any other album has no folder to fall back on and throws. The folder is ensured before
// returning, so this is not a mere lookup.
Task<std::string> AlbumRepository::resolveAlbumDirectory(Album album) {
  std::string folder;
  if (nonEmpty(album.directoryPath)) {
    folder = *album.directoryPath;
  } else if (album.storageType == AlbumStorageType::managed) {
    // With root "/albums" and id "a1" this gives "/albums/a1". The id is used and not the title,
    // so renaming the album does not change the result.
    folder = normalizePath(joinPath(co_await requireRepositoryRoot(), sanitizeFileName(album.id)));
  } else {
    throw StorageStateError("The selected album does not have a directory path.");
  }
  co_await backend_->ensureDirectory(folder);
  co_return folder;
}

// A stored path has to exist already and is not created here. An album without one goes to
// resolveAlbumDirectory, which makes the folder of a managed album and throws for a linked one.
Task<std::string> AlbumRepository::existingAlbumDirectory(Album album) {
  if (!nonEmpty(album.directoryPath)) co_return co_await resolveAlbumDirectory(std::move(album));
  if (!co_await backend_->directoryExists(*album.directoryPath))
    throw AlbumDirectoryUnavailableException(album.id, *album.directoryPath);
  co_return *album.directoryPath;
}

Task<std::string> AlbumRepository::folderToWriteInto(Album album) {
  // A managed album's folder is the library's own and is made again; a
  // linked folder that is gone (a drive not mounted, say) is never made
  // anew where it was, which would hide files beneath the mount point.
  if (album.storageType == AlbumStorageType::managed) co_return co_await resolveAlbumDirectory(std::move(album));
  co_return co_await existingAlbumDirectory(std::move(album));
}

// Returns a snapshot: the lock is released before the caller uses it. Later changes to the record
// therefore look the album up again by id instead of writing this copy back.
Task<Album> AlbumRepository::storedAlbum(const std::string& albumId) {
  auto albums = co_await withStoreLock([this](Locked&) { return readAlbums(); });
  auto it = std::find_if(albums.begin(), albums.end(), [&](const Album& a) { return a.id == albumId; });
  if (it == albums.end()) throw StorageStateError(kAlbumNotFound);
  co_return std::move(*it);
}

// Callers hold the folder's lock, so two writes of the library cannot settle on the same name.
// Returns the path really written, which may carry a number.
Task<std::string> AlbumRepository::copyIntoFolder(std::string folder, std::string name,
                                                  std::optional<std::string> source, std::optional<std::string> bytes) {
  // Names seen taken are skipped without a copy; the copy itself never
  // replaces a file, so one that another program makes meanwhile at the
  // chosen name stays and the next number is tried.
  const auto [base, extension] = splitFileName(sanitizeFileName(name));
  // With "a.jpg" and "a (2).jpg" present, n = 1 and n = 2 are skipped and the file lands as "a
  // (3).jpg". The loop has no upper bound and ends by success or by an error.
  for (int n = 1;; ++n) {
    const std::string chosen = numberedName(folder, base, extension, n);
    if (co_await backend_->fileExists(chosen)) continue;
    std::exception_ptr failure;
    try {
      co_await backend_->copyFileWithoutReplacing(chosen, source, bytes);
      co_return chosen;
    } catch (...) {
      failure = std::current_exception();
    }
    // Only a taken name is worth another number. Any other error, such as a full disk, would come
    // back for each n and keep the loop running.
    if (!failedAsAlreadyExisting(failure)) std::rethrow_exception(failure);
  }
}

// Stamps the album's update time and, when given, its preview. Returns the changed record, or none
// when the album is no longer in the list.
Task<std::optional<Album>> AlbumRepository::persistManagedAlbumImportMetadata(std::string albumId,
                                                                              localtime::Moment time,
                                                                              std::optional<std::string> previewPath) {
  std::optional<Album> updated;
  co_await mutateAlbums([&](std::vector<Album> albums) -> Task<std::optional<std::vector<Album>>> {
    auto it = std::find_if(albums.begin(), albums.end(), [&](const Album& a) { return a.id == albumId; });
    if (it == albums.end()) co_return std::nullopt;
    AlbumChanges changes;
    changes.updatedAt = RecordTime::local(time);
    // Left unset when no image came in, so adding just videos does not replace the preview the
    // album has.
    if (previewPath) changes.previewPath = *previewPath;
    *it = it->copyWith(changes);
    updated = *it;
    co_return albums;
  });
  co_return updated;
}

// A title that is not blank makes a new album and wins over albumId. The first asset that fails
// ends the import with its error, and assets copied before it stay in the folder.
Task<AlbumOperationResult> AlbumRepository::importFiles(std::vector<ImportedAsset> assets, std::string albumId,
                                                        std::optional<std::string> newAlbumTitle, bool refresh) {
  if (assets.empty()) throw StorageArgumentError("At least one file is required.");
  Album target;
  // A title of spaces trims to nothing and counts as no title, so the files go to albumId.
  const std::string title = newAlbumTitle ? std::string(trimWhiteSpace(*newAlbumTitle)) : std::string();
  if (!title.empty()) {
    co_await loadAlbums();
    target = co_await createLocalAlbum(title);
  } else {
    target = co_await storedAlbum(albumId);
  }
  const std::string folder = co_await folderToWriteInto(target);
  // Taken before the copying, so the album's update time is when the import began, not when it
  // ended.
  const auto time = now();
  std::optional<std::string> previewCandidate;
  for (auto& asset : assets) {
    // The lock is taken anew for each asset, so other writers to this folder can get in between
    // two copies.
    co_await withDirectoryLock(folder, [&]() -> Task<void> {
      const std::string destination =
          co_await copyIntoFolder(folder, asset.name, asset.hasPath() ? asset.path : std::nullopt, asset.bytes);
      // The last image wins: a.jpg, b.mp4, c.jpg leave c.jpg as the candidate. The destination is
      // kept, since the name may have been changed on the way.
      if (isImageAsset(destination)) previewCandidate = destination;
    });
  }
  if (target.storageType == AlbumStorageType::managed) {
    if (auto updated = co_await persistManagedAlbumImportMetadata(target.id, time, previewCandidate))
      target = std::move(*updated);
  }
  co_await invalidateMediaPreviewCache(target.id);
  if (refresh) {
    // Rescans this one album. If it has left the list meanwhile, the record known here is returned
    // instead.
    auto reloaded = co_await reloadAlbums(std::set<std::string>{target.id});
    auto it = std::find_if(reloaded.begin(), reloaded.end(), [&](const Album& a) { return a.id == target.id; });
    if (it != reloaded.end()) co_return AlbumOperationResult{*it};
  }
  co_return AlbumOperationResult{std::move(target)};
}

// Puts a capture into the asked album if that is still listed and not outside the current library,
// and into the default camera album otherwise. A capture already there is not stored twice.
Task<AlbumOperationResult> AlbumRepository::addCameraCapture(ImportedAsset asset, std::optional<std::string> albumId) {
  auto albums = co_await withStoreLock([this](Locked&) { return readAlbums(); });
  const auto roots = co_await libraryRoots();
  std::optional<Album> album;
  if (nonEmpty(albumId)) {
    auto it = std::find_if(albums.begin(), albums.end(), [&](const Album& a) { return a.id == *albumId; });
    if (it != albums.end() && !outsideLibrary(*it, roots)) album = *it;
  }
  if (!album) album = co_await ensureDefaultCameraAlbum();
  if (co_await holdsSameFile(*album, asset)) co_return AlbumOperationResult{std::move(*album)};
  // No title is passed, so importFiles uses the album id, and it skips the rescan.
  co_return co_await importFiles({std::move(asset)}, album->id, std::nullopt, false);
}

// Compares name and byte length, not contents. Any error answers false, so in doubt the capture is
// copied under another name and not dropped.
Task<bool> AlbumRepository::holdsSameFile(Album album, ImportedAsset asset) {
  try {
    const std::string folder = co_await folderToWriteInto(std::move(album));
    // A name that would leave the folder cannot name a file in it.
    if (asset.name.empty() || asset.name.find('/') != std::string::npos || asset.name == "." || asset.name == "..")
      co_return false;
    const auto present = co_await backend_->fileLength(joinPath(folder, asset.name));
    if (!present) co_return false;
    std::optional<std::int64_t> incoming;
    if (asset.hasPath()) {
      incoming = co_await backend_->fileLength(*asset.path);
    } else if (asset.bytes) {
      incoming = static_cast<std::int64_t>(asset.bytes->size());
    }
    // An asset with neither path nor bytes has no length and never matches.
    co_return incoming&&* incoming == *present;
  } catch (...) {
    co_return false;
  }
}

// Each item succeeds or fails by itself and ends up in exactly one of the two lists, in the order
// given.
Task<AlbumFilesTransferOutcome> AlbumRepository::copyFilesIntoAlbum(std::vector<AlbumMediaItem> items,
                                                                    Progress onProgress, std::string albumId) {
  Album album = co_await storedAlbum(albumId);
  const std::string folder = co_await folderToWriteInto(album);
  AlbumFilesTransferOutcome outcome;
  std::optional<std::string> previewCandidate;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const auto& item = items[k];
    try {
      const std::string destination = co_await withDirectoryLock(folder, [&]() -> Task<std::string> {
        co_return co_await copyIntoFolder(folder, item.fileName, item.path, std::nullopt);
      });
      // Keyed by source path: an item listed twice is copied twice, and the map keeps the later
      // destination.
      outcome.destinationsBySourcePath[item.path] = destination;
      outcome.succeeded.push_back(item);
      if (isImageAsset(item.fileName)) previewCandidate = destination;
    } catch (...) {
      log::debug("Album file copy failed: " + log::describe(std::current_exception()));
      outcome.failed.push_back(item);
    }
    // Failed items count as well, so the progress reaches the total: five items report 1 of 5 up
    // to 5 of 5.
    if (onProgress) onProgress(k + 1, items.size());
  }
  // When nothing was copied, neither the record nor the cached previews have become outdated.
  if (!outcome.succeeded.empty()) {
    if (album.storageType == AlbumStorageType::managed)
      co_await persistManagedAlbumImportMetadata(albumId, now(), previewCandidate);
    co_await invalidateMediaPreviewCache(albumId);
  }
  co_return outcome;
}

// The same copy for callers that need no destinations; they are dropped here.
Task<AlbumFilesOutcome> AlbumRepository::copyLocalFilesToAlbum(std::vector<AlbumMediaItem> items, Progress onProgress,
                                                               std::string albumId) {
  auto outcome = co_await copyFilesIntoAlbum(std::move(items), std::move(onProgress), std::move(albumId));
  co_return AlbumFilesOutcome{std::move(outcome.failed), std::move(outcome.succeeded)};
}

Task<std::string> AlbumRepository::copyLocalFileToAlbum(AlbumMediaItem item, std::string albumId) {
  auto outcome = co_await copyFilesIntoAlbum({item}, {}, albumId);
  if (outcome.succeeded.empty()) {
    // The bulk form keeps going past failures; one file fails with its
    // error, so copy it again outside the bulk form to learn it.
    Album album = co_await storedAlbum(albumId);
    const std::string folder = co_await folderToWriteInto(album);
    co_return co_await withDirectoryLock(folder, [&]() -> Task<std::string> {
      co_return co_await copyIntoFolder(folder, item.fileName, item.path, std::nullopt);
    });
  }
  // One item went in and succeeded, so its path is surely in the map and at() finds it.
  co_return outcome.destinationsBySourcePath.at(item.path);
}

// Takes the folder's lock itself and holds it over all tries, unlike copyIntoFolder, whose callers
// take it.
Task<std::string> AlbumRepository::moveIntoFolder(std::string source, std::string folder, std::string name) {
  co_return co_await withDirectoryLock(folder, [&]() -> Task<std::string> {
    // The move itself finds out whether a name is free: it never replaces
    // what is there, so a taken name (also one another program takes
    // meanwhile) fails and the next number is tried, one trip per file.
    const auto [base, extension] = splitFileName(sanitizeFileName(name));
    for (int n = 1;; ++n) {
      const std::string chosen = numberedName(folder, base, extension, n);
      std::exception_ptr failure;
      try {
        co_await backend_->moveFileWithoutReplacing(source, chosen);
        co_return chosen;
      } catch (...) {
        failure = std::current_exception();
      }
      if (!failedAsAlreadyExisting(failure)) std::rethrow_exception(failure);
    }
  });
}

Task<std::string> AlbumRepository::moveLocalFileToAlbum(AlbumMediaItem item, std::string albumId) {
  Album album = co_await storedAlbum(albumId);
  const std::string folder = co_await folderToWriteInto(album);
  const std::string destination = co_await moveIntoFolder(item.path, folder, item.fileName);
  if (album.storageType == AlbumStorageType::managed)
    co_await persistManagedAlbumImportMetadata(albumId, now(),
                                               isImageAsset(item.fileName) ? std::optional(destination) : std::nullopt);
  // Both ends have changed: the source is known by its path, the target by its album id.
  co_await invalidateMediaPreviewCacheForPath(item.path);
  co_await invalidateMediaPreviewCache(albumId);
  co_return destination;
}

Task<AlbumFilesTransferOutcome> AlbumRepository::moveLocalFilesToAlbum(std::vector<AlbumMediaItem> items,
                                                                       Progress onProgress, std::string albumId) {
  Album album = co_await storedAlbum(albumId);
  const std::string folder = co_await folderToWriteInto(album);
  AlbumFilesTransferOutcome outcome;
  std::optional<std::string> previewCandidate;
  // A set, so an album that gave up many files has its previews dropped once.
  std::set<std::string> sourceAlbums;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const auto& item = items[k];
    try {
      const std::string destination = co_await moveIntoFolder(item.path, folder, item.fileName);
      outcome.destinationsBySourcePath[item.path] = destination;
      outcome.succeeded.push_back(item);
      // Noted after the move has succeeded; an album whose files all stayed keeps its cached
      // previews.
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
      co_await persistManagedAlbumImportMetadata(albumId, now(), previewCandidate);
    co_await invalidateMediaPreviewCache(albumId);
    for (const auto& source : sourceAlbums) co_await invalidateMediaPreviewCache(source);
  }
  co_return outcome;
}

Task<void> AlbumRepository::deleteLocalFile(std::string path, bool allowUserConsent) {
  // The shared-media deletion service that consent would reach deletes
  // nothing on this platform, so the first error stands either way.
  (void)allowUserConsent;
  co_await backend_->deleteFile(path);
  // Reached only when the delete did not throw, so a file that stays keeps its preview.
  co_await invalidateMediaPreviewCacheForPath(path);
}

// Goes on past failures like the bulk copy, and drops previews once per album that lost at least
// one file.
Task<AlbumFilesOutcome> AlbumRepository::deleteLocalFiles(std::vector<AlbumMediaItem> items, Progress onProgress) {
  AlbumFilesOutcome outcome;
  std::set<std::string> albums;
  for (std::size_t k = 0; k < items.size(); ++k) {
    try {
      co_await backend_->deleteFile(items[k].path);
      outcome.succeeded.push_back(items[k]);
      albums.insert(items[k].albumId);
    } catch (...) {
      log::debug("Album file not deleted: " + log::describe(std::current_exception()));
      outcome.failed.push_back(items[k]);
    }
    if (onProgress) onProgress(k + 1, items.size());
  }
  for (const auto& albumId : albums) co_await invalidateMediaPreviewCache(albumId);
  co_return outcome;
}

// Looks without creating anything, which is why the folder is worked out here and not through
// resolveAlbumDirectory, which would make it. An unknown album, a missing folder and a missing
// file all answer none.
Task<std::optional<std::string>> AlbumRepository::existingFilePathInAlbum(std::string albumId, std::string fileName) {
  auto albums = co_await withStoreLock([this](Locked&) { return readAlbums(); });
  auto it = std::find_if(albums.begin(), albums.end(), [&](const Album& a) { return a.id == albumId; });
  if (it == albums.end()) co_return std::nullopt;
  std::string folder;
  if (nonEmpty(it->directoryPath)) {
    folder = *it->directoryPath;
  } else if (it->storageType == AlbumStorageType::managed) {
    folder = normalizePath(joinPath(co_await requireRepositoryRoot(), sanitizeFileName(it->id)));
  } else {
    co_return std::nullopt;
  }
  if (!co_await backend_->directoryExists(folder)) co_return std::nullopt;
  // Cleaned and fitted just as copyIntoFolder does for its first try, so the name looked for is
  // the one a copy would have got. Numbered variants are not searched.
  const auto [base, extension] = splitFileName(sanitizeFileName(fileName));
  const std::string candidate = joinPath(folder, fittedFileName(base, extension));
  if (!co_await backend_->fileExists(candidate)) co_return std::nullopt;
  co_return candidate;
}

}  // namespace lumarex
