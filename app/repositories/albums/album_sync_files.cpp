/*
 * Places synced files by way of the shared album parts: the store answers which album is meant,
 * the folders part finds its directory and picks the free name, the backend copies and deletes,
 * and the listings are told last what to forget. Listings are forgotten only after the file has
 * its final name. An operation that fails earlier throws before reaching them.
 */
#include "repositories/albums/album_sync_files.hpp"

#include <algorithm>
#include <charconv>
#include <exception>

#include "core/log.hpp"
#include "media/library/file_extensions.hpp"
#include "media/library/file_name_fitting.hpp"
#include "media/library/media_paths.hpp"
#include "repositories/albums/album_list.hpp"
#include "repositories/albums/album_path_text.hpp"

namespace lumarex {

// The path left behind and the album entered are forgotten separately, since the file may come
// from a folder outside this album.
Task<std::string> AlbumSyncFiles::moveFileForSync(std::string fileName, std::string localPath, std::string albumId) {
  const Album album = co_await storedAlbum(parts_.store, albumId);
  const std::string folder = co_await parts_.folders.existingAlbumDirectory(album);
  const std::string destination = co_await parts_.folders.moveIntoFolder(localPath, folder, fileName);
  co_await parts_.listings.forgetForPath(localPath);
  co_await parts_.listings.forget(albumId);
  co_return destination;
}

Task<std::string> AlbumSyncFiles::copyFileIntoAlbum(localtime::Moment updatedAt, std::string albumId,
                                                    bool mayCreateFolder, std::string fileName,
                                                    std::string sourcePath) {
  const Album album = co_await storedAlbum(parts_.store, albumId);
  const std::string folder = mayCreateFolder ? co_await parts_.folders.resolveAlbumDirectory(album)
                                             : co_await parts_.folders.existingAlbumDirectory(album);
  const std::string staging = joinPath(folder, "." + newAlbumId() + ".lumarex-copy-tmp" +
                                                   splitFileName(parts_.folders.sanitizeFileName(fileName)).extension);
  // The staged copy's bytes are flushed; the folder is flushed once, by the
  // move that gives the file its final name, before this answers.
  std::string destination;
  std::exception_ptr failure;
  // The copy is inside the try as well, so a copy that breaks off halfway has its staged file
  // deleted like one whose move failed.
  try {
    co_await parts_.backend.stageCopy(staging, sourcePath);
    destination = co_await parts_.folders.moveIntoFolder(staging, folder, fileName);
  } catch (...) {
    failure = std::current_exception();
  }
  // Reached outside the handler because co_await is not allowed in one. The delete may fail too,
  // for instance when nothing was staged; that is only logged, and the caller gets the first
  // error.
  if (failure) {
    try {
      co_await parts_.backend.deleteFile(staging);
    } catch (...) {
      log::debug("Staging file not removed: " + log::describe(std::current_exception()));
    }
    std::rethrow_exception(failure);
  }
  // Only managed albums have the import recorded in the store; `destination` is handed on for
  // images, and nullopt for other files.
  if (album.storageType == AlbumStorageType::managed)
    co_await recordImportInManagedAlbum(parts_.store, albumId, updatedAt,
                                        isImageAsset(fileName) ? std::optional(destination) : std::nullopt);
  co_await parts_.listings.forget(albumId);
  co_return destination;
}

Task<void> AlbumSyncFiles::replaceLocalFile(std::string sourcePath, std::string targetPath) {
  const std::string staged = parts_.folders.stagingPathFor(targetPath);
  // Bytes flushed before the rename, the folder after it (in commitStaged).
  co_await parts_.backend.stageCopy(staged, sourcePath);
  co_await parts_.folders.commitStaged(staged, targetPath);
  co_await parts_.listings.forgetForPath(targetPath);
}

// Answers from the names alone, without looking at the disk or at the file's content.
bool AlbumSyncFiles::holdsSyncedFileName(std::string_view localPath, std::string_view syncedName) const {
  const auto [base, extension] = splitFileName(parts_.folders.sanitizeFileName(syncedName));
  const std::string_view local = pathBaseName(localPath);
  if (local == fittedFileName(base, extension)) return true;
  if (local.size() < extension.size() || !local.ends_with(extension)) return false;
  std::string_view head = local.substr(0, local.size() - extension.size());
  if (!head.ends_with(')')) return false;
  head.remove_suffix(1);
  // The last " (" is taken, so a base with brackets of its own works: for "trip (1) (3).jpg" the
  // digits are "3" and the base to match is "trip (1)".
  const auto open = head.rfind(" (");
  if (open == std::string_view::npos) return false;
  const std::string_view digits = head.substr(open + 2);
  unsigned long number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // The whole text between the brackets must be a number: "2x" stops before its end, "-2" is not
  // accepted for an unsigned type, and a number too large for unsigned long reports an error.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return false;
  return local == fittedFileName(base, extension, " (" + std::to_string(number) + ")");
}

}  // namespace lumarex
