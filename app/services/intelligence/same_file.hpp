#pragma once

#include <string>

#include "models/album_media_item.hpp"

namespace lumarex {

// What tells two listings of the library apart as files on disk.
struct ListingIdentity {
  // Equal for two listings of one file: "file:" with the device and inode
  // numbers (a folder reached through a link, a hard link, a file link
  // and its target all share them); "path:" with the path, its folder
  // resolved, when the file cannot be examined; "id:" with the item id when
  // the item has no path.
  std::string key;
  // The listing's own last path segment is a symbolic link. Removing it
  // frees nothing, and the copy it leads to may lie outside the library, so
  // such a listing is never kept in place of a real file nor offered for
  // removal.
  bool symbolicLink = false;

  bool operator==(const ListingIdentity&) const = default;
};

// Examines the file with lstat, then stat; never opens it, so a FIFO or a
// link loop cannot hold the call. Blocks on the file system: call it on the
// I/O lane.
ListingIdentity listingIdentity(const AlbumMediaItem& item);

// Whether removing the listing's file frees its bytes without touching
// another listing's file: a regular file (not a symbolic link) that exists.
// Blocks on the file system.
bool safeToRemove(const AlbumMediaItem& item);

}  // namespace lumarex
