#pragma once

#include <functional>

#include "core/task.hpp"
#include "models/account/session_change.hpp"

namespace lumarex {

// The fixed order in which the previous account's data leaves the device:
// sync state, caches, then (by disposition) the album library and what is
// derived from it. Holds no state; every action is bound by the composition
// root, and an unbound one does nothing.
class AuthSessionLocalDataDelegate {
 public:
  struct Actions {
    std::function<Task<void>(bool notify, LibraryFilePurge files)> purgeAlbums;
    std::function<Task<void>(bool notify)> purgeSyncState;
    std::function<Task<void>()> clearLocalThumbnails;
    std::function<Task<void>()> clearProfilePhotos;
    std::function<Task<void>()> clearOwnStorageCredentials;
    std::function<Task<void>()> clearRemoteMedia;
    std::function<Task<void>()> clearMediaPreviews;
    std::function<Task<void>()> suspendCameraImport;
    std::function<Task<void>()> resetCameraImport;
    std::function<Task<void>()> clearDerivedLibraryData;
  };

  AuthSessionLocalDataDelegate() = default;
  explicit AuthSessionLocalDataDelegate(Actions actions) : actions_(std::move(actions)) {}

  // Before a new session's token is taken. A brand-new account adopts the
  // local library as it is, so a registration that would forget clears
  // nothing.
  Task<void> beforeAuthenticatedSessionApplied(AuthSessionTransition transition, LocalLibraryDisposition disposition);
  // After a session was cleared: the camera import stops first, so that it
  // does not write into a library being taken apart.
  Task<void> afterSessionCleared(AuthSessionTransition transition, LocalLibraryDisposition disposition);

  // Each step waits for the one before; failures of the best-effort steps
  // (own-storage credentials, previews, derived data) are logged and skipped,
  // every other failure ends the cleanup and reaches the caller.
  Task<void> apply(LocalLibraryDisposition disposition);

 private:
  Actions actions_;
};

}  // namespace lumarex
