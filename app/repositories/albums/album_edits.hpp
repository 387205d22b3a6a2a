#pragma once

#include <optional>
#include <string>

#include "core/task.hpp"
#include "models/album.hpp"
#include "repositories/albums/album_parts.hpp"

namespace lumarex {

// Changes to an album's record that leave its folder alone: pin, favourite
// and cover. Each is one read-change-write of the list under the store
// lock.
class AlbumEdits {
 public:
  explicit AlbumEdits(AlbumParts parts) : parts_(parts) {}

  Task<Album> togglePinned(std::string albumId);
  Task<Album> toggleFavorite(std::string albumId);
  // None clears the chosen cover.
  Task<Album> setAlbumCoverImage(std::string albumId, std::optional<std::string> path);
  // Stores the cover the album view shows, unless nothing would change.
  Task<void> updatePersistedPreviewPath(std::string albumId, std::string previewPath,
                                        std::optional<AlbumAutoCover> autoCover);

 private:
  AlbumParts parts_;
};

}  // namespace lumarex
