// The camera-album question as the screens meet it: when it is due, the
// mark that it was shown and the user's answer.
#include <algorithm>

#include "providers/sync/camera_album_steps.hpp"
#include "providers/sync/sync_provider.hpp"

namespace lumarex {

bool SyncProvider::cameraAlbumQuestionDue() const {
  return lumarex::cameraAlbumQuestionDue(state_);
}

Task<void> SyncProvider::noteCameraAlbumQuestionAsked() {
  if (!state_.cameraAlbum.questionOpen() || state_.cameraAlbum.asked) co_return;
  state_.cameraAlbum = state_.cameraAlbum.copyWith({.asked = true});
  co_await persistIfUsable();
  notifyListeners();
}

Task<bool> SyncProvider::answerCameraAlbumQuestion(std::optional<std::string> albumId) {
  const std::vector<std::string>& ids = state_.cameraAlbum.questionIds;
  if (ids.empty()) co_return false;
  if (albumId && std::find(ids.begin(), ids.end(), *albumId) == ids.end()) co_return false;
  state_.cameraAlbum = state_.cameraAlbum.copyWith({.answer = albumId.value_or(""), .asked = true});
  co_await persistIfUsable();
  notifyListeners();
  requestRun("camera-album");
  co_return true;
}

}  // namespace lumarex
