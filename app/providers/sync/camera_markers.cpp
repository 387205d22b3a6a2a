/*
 * Tracks which own album carries the camera marker, from two sources: the manifest pages and the
 * answer to this device's claim. Both write the same CameraAlbumState, and a marker found by
 * either clears the open question and the wanted claim.
 */
#include "providers/sync/camera_markers.hpp"

#include <algorithm>
#include <string>

#include "core/log.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "repositories/albums/album_repository.hpp"

namespace lumarex {

void noteCameraMarkers(SyncEngineState& state, const std::vector<SyncAlbumManifestItem>& rows, bool complete) {
  std::vector<std::string> marked;
  for (const SyncAlbumManifestItem& row : rows) {
    const bool own = !row.shared || row.sharedRole == AlbumShareRole::owner;
    if (!row.deletedAt && row.deviceFolder == "camera" && own && isSafeSyncId(row.clientAlbumId)) {
      marked.push_back(row.clientAlbumId);
    }
  }
  // Sorting makes the pick independent of page order: with "b" and "a" both marked, "a" is chosen
  // each time.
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
  // Once a complete listing was seen this stays true; later partial pages do not reset it.
  camera.known = camera.known || complete;
  camera.markedId = markedId;
  if (markedId) {
    camera.questionIds.clear();
    state.cameraQuestionCandidates.reset();
    camera.wantedId.reset();
    // A link target survives only if it is the marked album.
    if (camera.linkTargetId != markedId) camera.linkTargetId.reset();
  } else if (complete) {
    camera.refusedId.reset();
  }
}

namespace {

std::int64_t secondsOf(SyncTime time) {
  return std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
}

}  // namespace

Task<void> noteCameraClaimAnswer(SyncEngineState& state, AlbumRepository& albums, std::string albumId,
                                 std::optional<SyncAlbumManifestItem> row, SyncTime sent) {
  if (row && !row->deletedAt && row->deviceFolder == "camera") {
    CameraAlbumState next = state.cameraAlbum.withoutQuestion();
    next.markedId = albumId;
    next.wantedId.reset();
    next.refusedId.reset();
    state.cameraAlbum = std::move(next);
    // The state already holds the marker, so a failing store is only logged.
    try {
      co_await albums.recordDeviceFolders({{albumId, std::string(Album::kCameraDeviceFolder)}});
    } catch (const std::exception& error) {
      log::message(std::string("sync: the camera marker was not noted in the album store: ") + error.what());
    }
    co_return;
  }
  // Compared in whole seconds: a claim sent at 10.2 s against a row of 10.9 s is 10 >= 10, a
  // refusal. Against a row of 11.0 s nothing changes and wantedId stays.
  if (!row || row->deletedAt || !row->clientUpdatedAt || secondsOf(sent) >= secondsOf(*row->clientUpdatedAt)) {
    state.cameraAlbum.refusedId = albumId;
    state.cameraAlbum.wantedId.reset();
  }
}

}  // namespace lumarex
