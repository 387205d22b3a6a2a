#pragma once

#include <map>
#include <optional>
#include <string>

#include "core/task.hpp"
#include "models/album.hpp"
#include "models/library_file_purge.hpp"
#include "repositories/albums/album_parts.hpp"

namespace lumarex {

// Emptying the local library at sign-in or sign-out, and the test of what
// lies inside it.
class AlbumPurge {
 public:
  explicit AlbumPurge(AlbumParts parts) : parts_(parts) {}

  // Under the store lock for its whole run: ends the store session, deletes
  // the folders `files` names and empties the store, keeping only the
  // unshared managed albums of the private root when their folders stay.
  // The store's new state is written in one append, with `carriedIds`
  // (album folder to its album's id) for the next load to hand on.
  Task<void> purgeLocalData(LibraryFilePurge files, std::map<std::string, std::string> carriedIds = {});
  // The folder a purge may delete for the album: one the library made, or
  // one in the private root; never a folder the user linked.
  Task<std::optional<std::string>> purgeableDirectoryFor(Album album, std::optional<std::string> albumsRoot,
                                                         std::optional<std::string> cameraFolder);
  // Whether `path` (or the real path it resolves to) is or lies inside an
  // album folder or a library root.
  Task<bool> isInsideLibrary(std::string path);

 private:
  AlbumParts parts_;
};

}  // namespace lumarex
