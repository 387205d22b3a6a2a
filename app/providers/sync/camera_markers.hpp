#pragma once

#include <vector>

#include "models/sync/sync_records.hpp"

namespace lumarex {

class SyncEngineState;

// Keeps the camera album's marker current from the album rows of a
// manifest page: which own album the account marks as the camera album,
// and whether that is known at all. A `complete` listing (the first page of
// a full window) also tells that no album carries the marker.
void noteCameraMarkers(SyncEngineState& state, const std::vector<SyncAlbumManifestItem>& rows, bool complete);

}  // namespace lumarex
