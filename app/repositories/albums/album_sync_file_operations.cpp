/*
 * Files enter an album by a lookup of the stored album, then of its folder, then by a move that
 * settles the final name there; the cached previews of the places touched are dropped afterwards.
 * Copies and replacements are staged beside their final place, so the last step is a move within
 * one folder. New content for an existing file goes through commitStaged, which decides from what
 * is left at the target whether to give up or try again. The name check works backwards, from a
 * local name to the synced name it may have come from.
 */
#include <algorithm>
#include <charconv>
#include <exception>

#include "core/log.hpp"
#include "media/library/file_extensions.hpp"
#include "media/library/file_name_fitting.hpp"
#include "media/library/media_paths.hpp"
#include "repositories/albums/album_repository.hpp"
#include "repositories/albums/album_storage_file_ops.hpp"

// The file operations the sync engine places, moves and replaces files with.
// Every write lands in a hidden sibling first; only a whole file ever takes
// its final name.
namespace lumarex {

namespace {

std::string joinPath(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}
}  // namespace

Task<std::string> AlbumRepository::moveFileForSync(std::string fileName, std::string localPath, std::string albumId) {
  const Album album = co_await storedAlbum(albumId);
  const std::string folder = co_await existingAlbumDirectory(album);
  const std::string destination = co_await moveIntoFolder(localPath, folder, fileName);
  co_await invalidateMediaPreviewCacheForPath(localPath);
  co_await invalidateMediaPreviewCache(albumId);
  co_return destination;
}

Task<std::string> AlbumRepository::copyFileIntoAlbum(localtime::Moment updatedAt, std::string albumId,
                                                     bool mayCreateFolder, std::string fileName,
                                                     std::string sourcePath) {
  const Album album = co_await storedAlbum(albumId);
  const std::string folder =
      mayCreateFolder ? co_await resolveAlbumDirectory(album) : co_await existingAlbumDirectory(album);
  // The staged name begins with a dot and keeps the extension of the sanitized name; it lies in
  // the album folder itself, so the move below does not leave that folder.
  const std::string staging =
      joinPath(folder, "." + newAlbumId() + ".lumarex-copy-tmp" + splitFileName(sanitizeFileName(fileName)).extension);
  co_await backend_->copyFile(staging, sourcePath, std::nullopt);
  std::string destination;
  std::exception_ptr failure;
  try {
    destination = co_await moveIntoFolder(staging, folder, fileName);
  } catch (...) {
    // C++ allows no co_await inside a catch handler, so the error is parked here and the clean-up
    // runs once the handler has ended.
    failure = std::current_exception();
  }
  if (failure) {
    try {
      co_await backend_->deleteFile(staging);
    } catch (...) {
      log::debug("Staging file not removed: " + log::describe(std::current_exception()));
    }
    std::rethrow_exception(failure);
  }
  // Comes after the move because the final path is known only then. A file that is not an image
  // passes no path.
  if (album.storageType == AlbumStorageType::managed)
    co_await persistManagedAlbumImportMetadata(albumId, updatedAt,
                                               isImageAsset(fileName) ? std::optional(destination) : std::nullopt);
  co_await invalidateMediaPreviewCache(albumId);
  co_return destination;
}

std::string AlbumRepository::stagingPathFor(const std::string& target) {
  return storage_files::stagingSiblingFor(target, ".lumarex-replace-tmp");
}

Task<void> AlbumRepository::replaceLocalFile(std::string sourcePath, std::string targetPath) {
  const std::string staged = stagingPathFor(targetPath);
  co_await backend_->copyFile(staged, sourcePath, std::nullopt);
  co_await commitStaged(staged, targetPath);
  co_await invalidateMediaPreviewCacheForPath(targetPath);
}

// Gives `staged` the name `target`. When the first move fails, the staged file is deleted only if
// a file is still at the target; otherwise it may be the one whole copy at hand.
Task<void> AlbumRepository::commitStaged(std::string staged, std::string target) {
  std::exception_ptr failure;
  try {
    co_await backend_->moveFile(staged, target);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  bool targetThere = false;
  try {
    targetThere = co_await backend_->fileExists(target);
  } catch (...) {
    // A check that fails counts as "not there", which leads to the second move and not to deleting
    // the staged file.
    targetThere = false;
  }
  if (targetThere) {
    try {
      co_await backend_->deleteFile(staged);
    } catch (...) {
      log::debug("Staging file not removed: " + log::describe(std::current_exception()));
    }
    std::rethrow_exception(failure);
  }
  // Nothing to keep in place: one more try, and a failure leaves the staged
  // file for the sweep of stale siblings.
  co_await backend_->moveFile(staged, target);
}

// Rebuilds the name that placing would give and compares whole names, because fitting may have
// shortened the base of a long one.
bool AlbumRepository::holdsSyncedFileName(std::string_view localPath, std::string_view syncedName) const {
  const auto [base, extension] = splitFileName(sanitizeFileName(syncedName));
  const std::string_view local = pathBaseName(localPath);
  if (local == fittedFileName(base, extension)) return true;
  if (local.size() < extension.size() || !local.ends_with(extension)) return false;
  std::string_view head = local.substr(0, local.size() - extension.size());
  if (!head.ends_with(')')) return false;
  head.remove_suffix(1);
  const auto open = head.rfind(" (");
  if (open == std::string_view::npos) return false;
  const std::string_view digits = head.substr(open + 2);
  unsigned long number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return false;
  // The number is written out again, so only its plain form matches: "a (2).jpg" fits the synced
  // name "a.jpg", while "a (02).jpg" parses to 2, is rebuilt as "a (2).jpg" and differs.
  return local == fittedFileName(base, extension, " (" + std::to_string(number) + ")");
}

}  // namespace lumarex
