#pragma once

#include <string>
#include <vector>

#include "core/task.hpp"
#include "models/album.hpp"
#include "repositories/albums/album_loading.hpp"
#include "repositories/albums/album_parts.hpp"

namespace lumarex {

// What deleting an album does to its folder: one rule for the question the
// delete dialog asks and for the delete itself.
enum class AlbumFolderFate {
  // Its listed media go, then the folder unless other files are left.
  deleted,
  // A folder linked from outside the albums folder (also through a link
  // inside it): never the library's to delete.
  keptLinkedFromElsewhere,
  // The folder is or holds the albums folder or another album's folder.
  keptHoldsOtherAlbums,
  // A managed album made while another albums folder was configured.
  keptInAnotherLibraryLocation,
};

// Deleting an album: the record goes, and its id is remembered for the
// sync engine; what happens to its folder is folderFate's answer, asked
// the same way by the dialog before and by the delete itself.
class AlbumDeletion {
 public:
  AlbumDeletion(AlbumParts parts, AlbumLoading& loading) : parts_(parts), loading_(loading) {}

  // What deleting `album` would do to its folder.
  Task<AlbumFolderFate> folderFate(Album album);
  // Drops the album; when folderFate answers `deleted`, its listed media
  // files go, and then its folder unless other files are left in it.
  Task<void> deleteAlbum(std::string albumId);

 private:
  AlbumParts parts_;
  AlbumLoading& loading_;
};

}  // namespace lumarex
