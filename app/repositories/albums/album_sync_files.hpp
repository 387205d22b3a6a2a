#pragma once

#include <string>
#include <string_view>

#include "core/local_time.hpp"
#include "core/task.hpp"
#include "repositories/albums/album_parts.hpp"

namespace lumarex {

// The file operations the sync engine places, moves and replaces files
// with. Every write lands in a hidden sibling in the album folder first;
// only a whole file ever takes its final name.
class AlbumSyncFiles {
 public:
  explicit AlbumSyncFiles(AlbumParts parts) : parts_(parts) {}

  // Moves a file into the album under a free name; answers the new path.
  Task<std::string> moveFileForSync(std::string fileName, std::string localPath, std::string albumId);
  // Copies `sourcePath` into the album under a free name; answers the final
  // path. A missing folder is made only when `mayCreateFolder`.
  Task<std::string> copyFileIntoAlbum(localtime::Moment updatedAt, std::string albumId, bool mayCreateFolder,
                                      std::string fileName, std::string sourcePath);
  // New content for a file in place; a failure keeps the old content.
  Task<void> replaceLocalFile(std::string sourcePath, std::string targetPath);
  // True when the local file carries the name placing the synced file would
  // have given it, " (n)" suffix included.
  bool holdsSyncedFileName(std::string_view localPath, std::string_view syncedName) const;

 private:
  AlbumParts parts_;
};

}  // namespace lumarex
