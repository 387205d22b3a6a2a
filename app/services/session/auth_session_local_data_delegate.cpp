/*
 * Clears the previous account's local data by awaiting the bound actions one at a time. Both entry
 * points lead into apply(), where the disposition decides how far the sequence runs. An exception
 * from a step that is not best effort skips all the steps after it.
 */
#include "services/session/auth_session_local_data_delegate.hpp"

#include <exception>
#include <optional>
#include <string_view>

#include "core/log.hpp"

namespace lumarex {

namespace {

Task<void> run(const std::function<Task<void>()>& action) {
  if (action) co_await action();
}

// Best effort: the failure is logged and the cleanup goes on.
Task<void> runIgnoringFailure(const std::function<Task<void>()>& action, std::string_view what) {
  std::exception_ptr failure;
  try {
    co_await run(action);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) log::failure(what, failure);
}

}  // namespace

Task<void> AuthSessionLocalDataDelegate::beforeAuthenticatedSessionApplied(AuthSessionTransition transition,
                                                                           LocalLibraryDisposition disposition) {
  // Registration with keep does not return here: it still clears the sync state and the caches.
  if (transition == AuthSessionTransition::registration && disposition == LocalLibraryDisposition::forget) co_return;
  co_await apply(disposition);
}

Task<void> AuthSessionLocalDataDelegate::afterSessionCleared(AuthSessionTransition,
                                                             LocalLibraryDisposition disposition) {
  // When the disposition also purges files, apply() awaits this action a second time, so it must
  // tolerate being repeated.
  co_await run(actions_.suspendCameraImport);
  co_await apply(disposition);
}

Task<void> AuthSessionLocalDataDelegate::apply(LocalLibraryDisposition disposition) {
  if (actions_.purgeSyncState) co_await actions_.purgeSyncState(false);
  co_await run(actions_.clearProfilePhotos);
  co_await runIgnoringFailure(actions_.clearOwnStorageCredentials, "Clearing own-storage credentials failed");
  co_await run(actions_.clearRemoteMedia);
  co_await runIgnoringFailure(actions_.clearMediaPreviews, "Clearing media previews failed");
  if (disposition == LocalLibraryDisposition::keep) co_return;

  const LibraryFilePurge files = libraryFilePurgeFor(disposition);
  // Needed for the path through beforeAuthenticatedSessionApplied, which has not suspended the
  // import before the albums are purged.
  if (files != LibraryFilePurge::none) co_await run(actions_.suspendCameraImport);
  if (actions_.purgeAlbums) co_await actions_.purgeAlbums(false, files);
  co_await run(actions_.clearLocalThumbnails);
  // With no files to purge, albums and thumbnails are already cleared, but the camera import state
  // and derived data stay.
  if (files == LibraryFilePurge::none) co_return;
  co_await run(actions_.resetCameraImport);
  co_await runIgnoringFailure(actions_.clearDerivedLibraryData, "Clearing derived library data failed");
}

}  // namespace lumarex
