/*
 * Changes single fields of a stored album by handing a small change function to the list helpers,
 * which find the album and write the result. The two toggles also stamp metadataUpdatedAt.
 */
#include "repositories/albums/album_edits.hpp"

#include <algorithm>
#include <vector>

#include "repositories/albums/album_list.hpp"

namespace lumarex {

Task<Album> AlbumEdits::togglePinned(std::string albumId) {
  // Taken once, so pinnedAt and metadataUpdatedAt carry the same moment.
  const auto time = parts_.now();
  co_return co_await updateAlbumById(parts_.store, albumId, [time](const Album& album) {
    Album changed = album;
    // Flips the stored value, not one the caller saw, so two toggles in a row cancel out.
    changed.isPinned = !album.isPinned;
    // Unpinning clears the time, so pinnedAt is set just while the album is pinned.
    changed.pinnedAt = changed.isPinned ? std::optional(RecordTime::local(time)) : std::nullopt;
    changed.metadataUpdatedAt = time;
    return changed;
  });
}

Task<Album> AlbumEdits::toggleFavorite(std::string albumId) {
  const auto time = parts_.now();
  co_return co_await updateAlbumById(parts_.store, albumId, [time](const Album& album) {
    Album changed = album;
    changed.isFavorite = !album.isFavorite;
    changed.metadataUpdatedAt = time;
    return changed;
  });
}

Task<Album> AlbumEdits::setAlbumCoverImage(std::string albumId, std::optional<std::string> path) {
  co_return co_await updateAlbumById(parts_.store, albumId, [&path](const Album& album) {
    Album changed = album;
    changed.customCoverPath = path;
    return changed;
  });
}

Task<void> AlbumEdits::updatePersistedPreviewPath(std::string albumId, std::string previewPath,
                                                  std::optional<AlbumAutoCover> autoCover) {
  co_await mutateAlbums(parts_.store, [&](std::vector<Album> albums) -> Task<std::optional<std::vector<Album>>> {
    auto it = std::find_if(albums.begin(), albums.end(), [&](const Album& a) { return a.id == albumId; });
    if (it == albums.end()) co_return std::nullopt;
    // A missing autoCover counts as no change: the same path without a cover writes nothing.
    if (it->previewPath == previewPath && (!autoCover || autoCover == it->autoCover)) co_return std::nullopt;
    *it = it->copyWith({.autoCover = autoCover, .previewPath = previewPath});
    co_return albums;
  });
}
}  // namespace lumarex
