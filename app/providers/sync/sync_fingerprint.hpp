#pragma once

#include <optional>
#include <string>

#include "core/task.hpp"
#include "models/album.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "services/sync/local_sync_file_access.hpp"

namespace lumarex {

// The change detector of the file at `path` as the scan would give it: its
// path below the folder of album `albumId` (its file name when the album
// has no folder or holds it elsewhere), its size and time. None when the
// file cannot be read.
Task<std::optional<std::string>> fingerprintForPath(const LocalSyncFileAccess& files, const SyncMap<Album>& albums,
                                                    std::string path, std::string albumId);

}  // namespace lumarex
