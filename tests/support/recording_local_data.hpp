/*
 * Stands in for the session cleanup's local data: the delegate's actions do no cleaning and only
 * append text to one list, so that a test can compare which actions ran, in what order and with
 * which arguments. The actions point back to the object that made them, so it must stay in place
 * and outlive the delegate.
 */
#pragma once

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/session/auth_session_local_data_delegate.hpp"

namespace lumarex::testing {

// The cleanup's ten actions, each writing its name (the album purge with its
// file purge, e.g. "albums:owned") into `steps`; the names in `failing` throw
// after being written down.
struct RecordingLocalData {
  std::vector<std::string> steps;
  std::set<std::string> failing;

  AuthSessionLocalDataDelegate delegate() {
    // Each call makes one action with its own copy of the name. The coroutine reads that copy
    // through the lambda, which must therefore live until the task has finished.
    auto step = [this](std::string name) {
      return [this, name]() -> Task<void> {
        record(name);
        co_return;
      };
    };
    AuthSessionLocalDataDelegate::Actions actions;
    // The arguments become part of the text: an owned purge that notifies is written as
    // "albums:owned:notify".
    actions.purgeAlbums = [this](bool notify, LibraryFilePurge files) -> Task<void> {
      const char* kind = files == LibraryFilePurge::owned            ? "owned"
                         : files == LibraryFilePurge::privateFolders ? "private"
                                                                     : "none";
      record(std::string("albums:") + kind + (notify ? ":notify" : ""));
      co_return;
    };
    actions.purgeSyncState = [this](bool notify) -> Task<void> {
      record(notify ? "sync:notify" : "sync");
      co_return;
    };
    actions.clearLocalThumbnails = step("thumbnails");
    actions.clearProfilePhotos = step("profilePhotos");
    actions.clearOwnStorageCredentials = step("credentials");
    actions.clearRemoteMedia = step("remoteMedia");
    actions.clearMediaPreviews = step("previews");
    actions.suspendCameraImport = step("suspend");
    actions.resetCameraImport = step("reset");
    actions.clearDerivedLibraryData = step("derived");
    return AuthSessionLocalDataDelegate(std::move(actions));
  }

  void record(const std::string& name) {
    steps.push_back(name);
    // Only the part before the first colon is looked up, so "albums" in `failing` fails every
    // variant of that purge. A name without a colon is looked up whole.
    const auto colon = name.find(':');
    if (failing.contains(name.substr(0, colon))) throw std::runtime_error(name + " failed");
  }
};

// Steps 1-5 of every cleanup.
inline std::vector<std::string> cacheSteps() {
  // The plain "sync" matches only a purge that was told not to notify.
  return {"sync", "profilePhotos", "credentials", "remoteMedia", "previews"};
}

inline std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

}  // namespace lumarex::testing
