/*
 * Counts the media files that exist only on this device, and gives no number when the count could
 * come out too low. A scan of the chosen albums supplies the files, a worker checks the folders
 * the scan left out, and the engine's records and pending uploads decide which paths count.
 */
#include "providers/sync/local_only_media.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <string>

#include "core/on_worker.hpp"
#include "providers/sync/album_ownership.hpp"
#include "providers/sync/sync_engine_state.hpp"

namespace lumarex {
namespace {

// True when any of the folders exists: an album left out of the scan over
// an existing folder is one whose files were not all seen.
Task<bool> anyFolderExists(std::vector<std::string> folders, std::stop_token stop) {
  co_return co_await onWorker(
      Lane::io,
      [folders = std::move(folders)] {
        for (const auto& folder : folders) {
          struct stat st {};
          // Only ENOENT means the folder is absent. One that stat cannot examine for another
          // reason, such as denied permission, is taken as existing, which makes the count
          // unknown.
          if (::stat(folder.c_str(), &st) == 0 || errno != ENOENT) return true;
        }
        return false;
      },
      WorkerOptions{.stop = std::move(stop)});
}

}  // namespace

Task<std::optional<std::int64_t>> localOnlyMediaCount(LocalSyncMediaScanner& scanner, const SyncEngineState& state,
                                                      std::vector<Album> albums, bool syncEnabled,
                                                      std::stop_token stop) {
  try {
    std::vector<Album> scanned;
    for (const Album& album : albums) {
      if (!syncEnabled || album.canEditMedia) scanned.push_back(album);
    }
    const auto result = co_await scanAlbumsForSync(scanner, state, scanned, albums, stop);
    std::vector<std::string> unlisted;
    for (const Album& album : scanned) {
      if (album.directoryPath && !album.directoryPath->empty() && !result.scannedAlbumIds.contains(album.id)) {
        unlisted.push_back(*album.directoryPath);
      }
    }
    if (!unlisted.empty() && co_await anyFolderExists(std::move(unlisted), stop)) co_return std::nullopt;
    if (!syncEnabled) co_return static_cast<std::int64_t>(result.files.size());
    // The set holds views, so `result` and `state` must keep the paths alive. A path both scanned
    // and waiting to upload counts once.
    std::set<std::string_view> paths;
    for (const auto& file : result.files) {
      const SyncMediaRecord* record = state.recordForPath(file.path);
      if (!record || record->isUploadPlaceholder()) paths.insert(file.path);
    }
    for (const auto& waiting : state.pendingUploads) paths.insert(waiting.path);
    co_return static_cast<std::int64_t>(paths.size());
  } catch (...) {
    co_return std::nullopt;
  }
}

}  // namespace lumarex
