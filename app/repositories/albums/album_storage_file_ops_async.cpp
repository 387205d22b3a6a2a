/*
 * Lets coroutines use the blocking functions of storage_files without stalling their own thread:
 * an operation moves its arguments into a lambda, hands that to onWorker for the I/O lane and
 * awaits the result. Because the lambda owns its paths and bytes, the job does not depend on the
 * caller's strings. Some lookups answer a failure with false or nullopt, while the changing
 * operations throw from within the job. The two staging-name functions only build strings and run
 * directly on the caller.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/files.hpp"
#include "core/on_worker.hpp"
#include "repositories/albums/album_storage_backend_io.hpp"
#include "repositories/albums/album_storage_file_ops.hpp"
#include "storage/instance/app_preferences.hpp"

// The writing side of the storage backend: each operation is one job on the
// I/O lane.
namespace lumarex {

Task<bool> IoAlbumStorageBackend::fileExists(std::string path) {
  co_return co_await onWorker(Lane::io, [path = std::move(path)] { return storage_files::isRegularFile(path); });
}

// Links are followed, so a link to a photo gives the photo's length. A directory or a path that
// cannot be examined gives nullopt, while an empty file gives 0, so the two stay distinguishable.
Task<std::optional<std::int64_t>> IoAlbumStorageBackend::fileLength(std::string path) {
  co_return co_await onWorker(Lane::io, [path = std::move(path)]() -> std::optional<std::int64_t> {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
    return static_cast<std::int64_t>(info.st_size);
  });
}

Task<std::optional<std::string>> IoAlbumStorageBackend::readFileBytes(std::string path) {
  co_return co_await onWorker(Lane::io, [path = std::move(path)]() -> std::optional<std::string> {
    // The file can vanish between the check and the read; the catch turns that, like any other
    // read error, into the same nullopt as a missing file.
    try {
      if (!storage_files::isRegularFile(path)) return std::nullopt;
      return files::readAll(path);
    } catch (...) {
      return std::nullopt;
    }
  });
}

// A missing folder gives an empty list, and links to directories are left out.
Task<std::vector<std::string>> IoAlbumStorageBackend::listDirectories(std::string folderPath) {
  co_return co_await onWorker(
      Lane::io, [folderPath = std::move(folderPath)] { return storage_files::listDirectories(folderPath); });
}

Task<bool> IoAlbumStorageBackend::directoryExists(std::string path) {
  co_return co_await onWorker(Lane::io, [path = std::move(path)] { return storage_files::isDirectory(path); });
}

Task<void> IoAlbumStorageBackend::ensureDirectory(std::string path) {
  co_await onWorker(Lane::io, [path = std::move(path)] { std::filesystem::create_directories(path); });
}

// A non-empty source path wins over the bytes; with neither, the job throws StorageArgumentError.
Task<void> IoAlbumStorageBackend::copyFile(std::string destinationPath, std::optional<std::string> sourcePath,
                                           std::optional<std::string> bytes) {
  co_await onWorker(Lane::io,
                    [destinationPath = std::move(destinationPath), sourcePath = std::move(sourcePath),
                     bytes = std::move(bytes)] { storage_files::copyFile(destinationPath, sourcePath, bytes); });
}

Task<void> IoAlbumStorageBackend::copyFileWithoutReplacing(std::string destinationPath,
                                                           std::optional<std::string> sourcePath,
                                                           std::optional<std::string> bytes) {
  // The hook is copied into the job along with the paths, so the worker does not reach back into
  // options_.
  co_await onWorker(Lane::io, [destinationPath = std::move(destinationPath), sourcePath = std::move(sourcePath),
                               bytes = std::move(bytes), onStep = options_.onDiskStep] {
    storage_files::copyFileWithoutReplacing(destinationPath, sourcePath, bytes, onStep);
  });
}

Task<void> IoAlbumStorageBackend::stageCopy(std::string stagingPath, std::string sourcePath) {
  co_await onWorker(Lane::io, [stagingPath = std::move(stagingPath), sourcePath = std::move(sourcePath)] {
    storage_files::stageCopy(stagingPath, sourcePath);
  });
}

// Only renames, so both paths must lie on one file system; a move across two fails and leaves the
// source where it was.
Task<void> IoAlbumStorageBackend::moveFile(std::string sourcePath, std::string destinationPath) {
  co_await onWorker(Lane::io, [sourcePath = std::move(sourcePath), destinationPath = std::move(destinationPath)] {
    storage_files::moveFileFlushed(sourcePath, destinationPath);
  });
}

// The step hook runs only when the move has to fall back to a checked copy; a plain rename
// finishes without calling it.
Task<void> IoAlbumStorageBackend::moveFileWithoutReplacing(std::string sourcePath, std::string destinationPath) {
  co_await onWorker(Lane::io, [sourcePath = std::move(sourcePath), destinationPath = std::move(destinationPath),
                               onStep = options_.onDiskStep] {
    storage_files::moveFileWithoutReplacing(sourcePath, destinationPath, onStep);
  });
}

Task<void> IoAlbumStorageBackend::deleteFile(std::string path) {
  co_await onWorker(Lane::io, [path = std::move(path)] {
    // A file that is already gone counts as deleted, so repeating a delete is harmless. For a
    // link, the link goes and its target stays.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      throw std::system_error(errno, std::generic_category(), "Cannot delete " + path);
  });
}

// Merges into an existing destination, overwriting files of the same name. A destination inside
// the source is refused: for /a/b, /a/b/c is rejected but /a/bc is accepted, since the compared
// prefix ends in a slash.
Task<void> IoAlbumStorageBackend::copyDirectory(std::string sourcePath, std::string destinationPath) {
  co_await onWorker(Lane::io, [sourcePath = std::move(sourcePath), destinationPath = std::move(destinationPath)] {
    storage_files::copyDirectory(sourcePath, destinationPath);
  });
}

// Success does not prove that the source is gone: after a complete copy to another file system,
// leftovers at the source are only logged.
Task<void> IoAlbumStorageBackend::moveDirectory(std::string sourcePath, std::string destinationPath) {
  co_await onWorker(Lane::io, [sourcePath = std::move(sourcePath), destinationPath = std::move(destinationPath)] {
    storage_files::moveDirectory(sourcePath, destinationPath);
  });
}

Task<void> IoAlbumStorageBackend::deleteDirectory(std::string path) {
  co_await onWorker(Lane::io, [path = std::move(path)] {
    if (storage_files::isDirectory(path)) std::filesystem::remove_all(path);
  });
}

// Also true when the path does not exist. rmdir itself refuses a folder with entries, so no
// separate emptiness check can go stale.
Task<bool> IoAlbumStorageBackend::deleteDirectoryIfEmpty(std::string path) {
  co_return co_await onWorker(Lane::io,
                              [path = std::move(path)] { return storage_files::deleteDirectoryIfEmpty(path); });
}

// The marker must match the one storage_files::moveFile uses, or the name would not point at the
// file it set aside. For /a/x.jpg the result is /a/.x.lumarex-replaced-tmp.jpg.
std::string IoAlbumStorageBackend::replacedBackupPathFor(const std::string& destinationPath) const {
  return storage_files::stagingSiblingFor(destinationPath, ".lumarex-replaced-tmp");
}

std::string IoAlbumStorageBackend::copyStagingPathFor(const std::string& destinationPath) const {
  return storage_files::stagingSiblingFor(destinationPath, ".lumarex-copy-tmp");
}

Task<std::string> IoAlbumStorageBackend::getRepositoryRootPath() {
  // The directory is chosen before the job is queued; the platform's one is asked for only when
  // options_ names none.
  auto support = options_.supportDirectory.empty() ? applicationSupportDirectory() : options_.supportDirectory;
  co_return co_await onWorker(Lane::io, [support = std::move(support)] {
    const auto root = support / "repository" / "albums";
    files::ensurePrivateDirectory(root);
    return root.string();
  });
}

}  // namespace lumarex
