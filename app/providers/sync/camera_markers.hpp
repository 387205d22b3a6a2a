#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "models/sync/sync_records.hpp"

namespace lumarex {

class AlbumRepository;
class SyncEngineState;

// Keeps the camera album's marker current from the album rows of a
// manifest page: which own album the account marks as the camera album,
// and whether that is known at all. A `complete` listing (the first page of
// a full window) also tells that no album carries the marker.
void noteCameraMarkers(SyncEngineState& state, const std::vector<SyncAlbumManifestItem>& rows, bool complete);

// Takes the service's answer to this device's claim of the camera marker for
// `albumId`, sent with the client time `sent`: a row carrying the marker
// makes the album the marked one (and the album store learns it); a row
// older than the claim, or none, is a refusal; a newer row means another
// write won and the claim is made again later.
Task<void> noteCameraClaimAnswer(SyncEngineState& state, AlbumRepository& albums, std::string albumId,
                                 std::optional<SyncAlbumManifestItem> row, SyncTime sent);

}  // namespace lumarex
