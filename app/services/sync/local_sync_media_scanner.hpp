#pragma once

#include <functional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "models/album.hpp"
#include "models/sync/sync_records.hpp"

namespace lumarex {

// The syncable files of a walk over album folders. An album missing from
// `scannedAlbumIds` was not listed completely: its files say nothing about
// what was deleted.
struct LocalSyncScanResult {
  std::vector<LocalSyncMediaFile> files;
  std::set<std::string, std::less<>> scannedAlbumIds;

  bool operator==(const LocalSyncScanResult&) const = default;
};

// Lists the media files of album folders for sync. Uses the albums' ids and
// folder paths only; never throws for a bad folder. Stops early when `stop`
// is triggered.
class LocalSyncMediaScanner {
 public:
  virtual ~LocalSyncMediaScanner() = default;
  virtual Task<LocalSyncScanResult> scanAlbums(std::vector<Album> albums, std::stop_token stop) = 0;
};

}  // namespace lumarex
