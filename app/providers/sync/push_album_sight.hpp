#pragma once

#include <string_view>

#include "providers/sync/sync_engine_state.hpp"

namespace lumarex {

// Which albums one media push saw whole. Only a record of such an album may
// be taken as deleted when its file is missing: an album not pushed, not
// listed completely (an unmounted disk, an unreadable subfolder), absent (no
// recorded file found while its folder listed) or refused for this run says
// nothing about what the user deleted.
struct PushAlbumSight {
  SyncIds pushed;
  SyncIds scanned;

  bool fullySeen(std::string_view albumId, const SyncEngineState& state) const {
    return pushed.contains(albumId) && scanned.contains(albumId) && !state.absentAlbumIds.contains(albumId) &&
           !state.failedAlbumsInRun.contains(albumId);
  }
};

}  // namespace lumarex
