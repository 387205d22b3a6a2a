#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

#include "core/task.hpp"
#include "models/album.hpp"
#include "services/sync/local_sync_media_scanner.hpp"

namespace lumarex {

class SyncEngineState;

// How many media files exist only on this device, for the sign-out warning.
// `albums` is the whole album list. With sync enabled only the albums whose
// media may be edited are scanned, and a file counts when no media record
// holds its path or only an upload placeholder does, together with the
// files waiting to upload; without sync every media file counts. Each file
// counts once, under the album that owns it.
//
// None (unknown) when the answer could be too low: the scan failed, or an
// album folder that exists could not be listed. The caller then warns as if
// files were at risk rather than saying none are. A folder that does not
// exist holds nothing and is no failure.
Task<std::optional<std::int64_t>> localOnlyMediaCount(LocalSyncMediaScanner& scanner, const SyncEngineState& state,
                                                      std::vector<Album> albums, bool syncEnabled,
                                                      std::stop_token stop);

}  // namespace lumarex
