#pragma once

#include <string>

#include "core/task.hpp"
#include "models/album.hpp"
#include "repositories/albums/album_loading.hpp"
#include "repositories/albums/album_parts.hpp"

namespace lumarex {

// Renaming an album: a new title, unique among the own albums, and the
// folder renamed to match when it is the library's to rename (never a
// folder linked from elsewhere, nor one holding other albums); covers
// inside the folder follow it. The folder moves outside the store lock;
// only the record write takes it.
class AlbumRename {
 public:
  AlbumRename(AlbumParts parts, AlbumLoading& loading) : parts_(parts), loading_(loading) {}

  Task<Album> run(std::string albumId, std::string title);

 private:
  AlbumParts parts_;
  AlbumLoading& loading_;
};

}  // namespace lumarex
