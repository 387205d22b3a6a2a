#include "providers/sync/camera_markers.hpp"

#include <algorithm>
#include <string>

#include "providers/sync/sync_engine_state.hpp"

namespace lumarex {

void noteCameraMarkers(SyncEngineState& state, const std::vector<SyncAlbumManifestItem>& rows, bool complete) {
  std::vector<std::string> marked;
  for (const SyncAlbumManifestItem& row : rows) {
    const bool own = !row.shared || row.sharedRole == AlbumShareRole::owner;
    if (!row.deletedAt && row.deviceFolder == "camera" && own && isSafeSyncId(row.clientAlbumId)) {
      marked.push_back(row.clientAlbumId);
    }
  }
  std::sort(marked.begin(), marked.end());

  CameraAlbumState& camera = state.cameraAlbum;
  std::optional<std::string> markedId;
  if (!marked.empty()) {
    markedId = marked.front();
  } else if (!complete) {
    // A page without markers: the marked album lost its marker only when
    // its row is on this page.
    const bool rowOfMarked = camera.markedId && std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
                               return row.clientAlbumId == *camera.markedId;
                             });
    if (!rowOfMarked) markedId = camera.markedId;
  }
  camera.known = camera.known || complete;
  camera.markedId = markedId;
  if (markedId) {
    camera.questionIds.clear();
    state.cameraQuestionCandidates.reset();
    camera.wantedId.reset();
    if (camera.linkTargetId != markedId) camera.linkTargetId.reset();
  } else if (complete) {
    camera.refusedId.reset();
  }
}

}  // namespace lumarex
