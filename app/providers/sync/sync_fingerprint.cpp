/*
 * Stats one file and joins its relative path, size and modification time into its change
 * fingerprint. The relative path is worked out before the wait, so `albums` is not read after it.
 */
#include "providers/sync/sync_fingerprint.hpp"

#include "services/sync/io_local_sync_media_scanner.hpp"

namespace lumarex {

Task<std::optional<std::string>> fingerprintForPath(const LocalSyncFileAccess& files, const SyncMap<Album>& albums,
                                                    std::string path, std::string albumId) {
  std::string relative = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  if (const auto album = albums.find(albumId); album != albums.end() && album->second.directoryPath) {
    std::string folder = *album->second.directoryPath;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The slash check keeps siblings out: with folder /a/b, /a/b/c/d.jpg gives c/d.jpg, while
    // /a/bc/d.jpg keeps the bare name d.jpg.
    if (path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/') {
      relative = path.substr(folder.size() + 1);
    }
  }
  const std::optional<LocalSyncFileStat> stat = co_await files.stat(path);
  if (!stat) co_return std::nullopt;
  co_return syncFingerprint(relative, stat->size, stat->modified);
}

}  // namespace lumarex
