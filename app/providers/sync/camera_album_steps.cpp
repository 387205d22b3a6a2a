/*
 * Keeps the camera album part of the sync state: the holds, the open question with its choices,
 * and the test whether to show it. settleCameraAlbum refreshes the holds, which in turn rebuilds
 * the choices from the known titles and media rows; cameraAlbumQuestionDue later reads them. The
 * functions keep nothing of their own and work on the SyncEngineState passed in.
 */
#include "providers/sync/camera_album_steps.hpp"

#include <vector>

#include "providers/sync/run_context.hpp"
#include "repositories/albums/album_repository.hpp"

namespace lumarex {

namespace {

bool isOwn(const Album& album) {
  return !album.shared || album.sharedRole == AlbumShareRole::owner;
}

}  // namespace

// Albums without a folder are passed over, and the first match in map order wins.
std::optional<Album> deviceCameraAlbum(const SyncEngineState& state, const AlbumRepository& albums) {
  if (!state.cameraFolderPath) return std::nullopt;
  for (const auto& [id, album] : state.albumsById) {
    if (album.directoryPath && !album.directoryPath->empty() &&
        albums.sameFolder(*album.directoryPath, *state.cameraFolderPath)) {
      return album;
    }
  }
  return std::nullopt;
}

void refreshCameraHolds(SyncEngineState& state) {
  // Holds come only from a camera folder's undecided album; without one
  // every set is empty.
  state.cameraUploadHolds.clear();
  state.cameraElsewhereHolds.clear();
  state.cameraDownloadHolds.clear();
  state.cameraElsewhereAlbumId.reset();
  rebuildCameraQuestion(state);
}

Task<void> takeCameraCensus(SyncEngineState& state, const RunContext&) {
  // The census reads markers for a camera folder's decision; without a
  // camera folder there is nothing to decide and nothing is fetched.
  if (!state.hasCameraFolder()) co_return;
  co_return;
}

Task<bool> settleCameraAlbum(SyncEngineState& state, LibraryChanges&, const RunContext&) {
  // Without a camera folder the step only refreshes the holds; the decision
  // past this test is not built on this platform.
  refreshCameraHolds(state);
  co_return false;
}

SyncMap<std::string> knownOwnServerAlbumTitles(const SyncEngineState& state) {
  SyncMap<std::string> titles;
  for (const auto& [id, record] : state.albumRecords) {
    const auto album = state.albumsById.find(id);
    // A record whose album is not in the list adds nothing here, as there is no local title to
    // take.
    if (album != state.albumsById.end() && isOwn(album->second)) titles.insert_or_assign(id, album->second.title);
  }
  for (const auto& [id, row] : state.failedAlbumRows()) {
    // Deleted rows and albums shared by others are left out, so they cannot make a title look
    // claimed.
    if (!row.deletedAt && (!row.shared || row.sharedRole == AlbumShareRole::owner)) {
      titles.insert_or_assign(id, row.title);
    }
  }
  for (const auto& [id, title] : state.ownServerAlbumTitles) titles.insert_or_assign(id, title);
  return titles;
}

std::string folderIdentity(AlbumRepository& albums, std::string_view name) {
  return albums.folders().folderIdentity(name);
}

void rebuildCameraQuestion(SyncEngineState& state) {
  const std::vector<std::string>& ids = state.cameraAlbum.questionIds;
  if (ids.empty()) {
    // No question means no choices at all, which differs from an empty list and keeps the question
    // from being due.
    state.cameraQuestionCandidates.reset();
    return;
  }
  const SyncMap<std::string> titles = knownOwnServerAlbumTitles(state);
  const SyncIds candidates(ids.begin(), ids.end());
  SyncIds counted;
  SyncMap<std::int64_t> counts;
  const auto count = [&](const std::string& mediaId, const std::optional<std::string>& albumId) {
    // Each media id counts once, in the first list that has it. An item recorded in album A and
    // also owed for album B adds one to A and none to B.
    if (!counted.insert(mediaId).second) return;
    if (albumId && candidates.contains(*albumId)) counts[*albumId] += 1;
  };
  for (const auto& [id, record] : state.mediaRecords()) count(id, record.albumId);
  for (const auto& [id, owed] : state.owedDownloads()) count(id, owed.item.clientAlbumId);
  for (const auto& [id, excluded] : state.excludedRows()) count(id, excluded.albumId);

  std::vector<CameraAlbumCandidate> choices;
  for (const std::string& id : ids) {
    CameraAlbumCandidate choice;
    choice.id = id;
    // Falls back from the server title to the local title and then to the id, so each choice has
    // something to show.
    if (const auto title = titles.find(id); title != titles.end()) {
      choice.title = title->second;
    } else if (const auto album = state.albumsById.find(id); album != state.albumsById.end()) {
      choice.title = album->second.title;
    } else {
      choice.title = id;
    }
    const auto found = counts.find(id);
    // A candidate without items is still offered, with a count of zero.
    choice.itemCount = found != counts.end() ? found->second : 0;
    choices.push_back(std::move(choice));
  }
  state.cameraQuestionCandidates = std::move(choices);
}

bool cameraAlbumQuestionDue(const SyncEngineState& state) {
  const CameraAlbumState& camera = state.cameraAlbum;
  return state.cameraQuestionCandidates && camera.questionOpen() && !camera.asked && !camera.answer &&
         state.lastManifestAt && !state.manifestWindowIncomplete();
}

}  // namespace lumarex
