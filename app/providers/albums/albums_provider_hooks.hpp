#pragma once

#include <functional>
#include <map>
#include <string>

#include "core/task.hpp"

namespace lumarex {

// What the albums state tells its neighbours: the sync engine and the
// settings. Each is optional; an unset one is not called.
struct AlbumsProviderHooks {
  std::function<void(const std::string& albumId)> onAlbumDeleted;
  // Why the local library changed, so that a sync run can follow.
  std::function<void(const std::string& reason)> onLocalLibraryChanged;
  std::function<void(const std::string& path)> onLocalFileRestored;
  // Old path to new path, and the album the files went to.
  std::function<void(const std::map<std::string, std::string>& moves, const std::string& targetAlbumId)>
      onLocalMediaMoved;
  // Awaited: the rename's reload waits for the sync engine to note it.
  std::function<Task<void>(std::string albumId, std::string oldFolder, std::string newFolder)> onAlbumDirectoryMoved;
  // Awaited: what is kept under the old id moves before the next album.
  std::function<Task<void>(std::string oldId, std::string newId)> onAlbumIdReplaced;
};

}  // namespace lumarex
