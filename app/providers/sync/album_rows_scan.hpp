#pragma once

#include <stop_token>

#include "core/task.hpp"
#include "models/album.hpp"
#include "models/sync/sync_records.hpp"
#include "services/sync/local_sync_media_scanner.hpp"

namespace lumarex {

class SyncEngineState;

// The sync scan of one album, its files kept in it only where no other
// album of the state's list claims them. A failing scan is not caught.
Task<LocalSyncScanResult> scanOneAlbumForSync(LocalSyncMediaScanner& scanner, const SyncEngineState& state, Album album,
                                              std::stop_token stop);

}  // namespace lumarex
