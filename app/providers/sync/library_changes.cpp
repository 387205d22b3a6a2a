/*
 * Hands the changes gathered by a run to the albums provider, at once or throttled, and rebuilds
 * the state's album map.
 */
#include "providers/sync/library_changes.hpp"

#include "providers/albums/albums_provider.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "repositories/albums/album_repository.hpp"

namespace lumarex {

Task<void> applyLibraryChanges(AlbumsProvider& albums, LibraryChanges& changes) {
  if (!changes.hasChanges()) co_return;
  std::set<std::string> ids = changes.albumIds();
  const bool albumsChanged = changes.albumsChanged();
  // Emptied before the await, so changes noted during the reload are kept for the next hand-over.
  changes.reset();
  co_await albums.applyRemoteLibraryChanges(albumsChanged, std::move(ids));
}

Task<void> applyLibraryChangesThrottled(SyncEngineState& state, AlbumsProvider& albums, LibraryChanges& changes,
                                        SyncTime now) {
  if (!changes.hasChanges()) co_return;
  const auto since = now - state.lastLibraryChangesAt;
  // With the last hand-over at 10:00:00, a call at 10:00:02 leaves the changes gathered, while
  // 10:00:03, or 09:59:00 after a clock change, goes through.
  if (since >= std::chrono::microseconds::zero() && since < kLibraryChangesThrottle) co_return;
  state.lastLibraryChangesAt = now;
  co_await applyLibraryChanges(albums, changes);
}

Task<std::vector<Album>> refreshAlbumsById(SyncEngineState& state, AlbumsProvider& albums,
                                           AlbumRepository& repository) {
  std::vector<Album> list = albums.albums();
  if (list.empty()) list = co_await repository.loadAlbums();
  state.albumsById.clear();
  for (const Album& album : list) state.albumsById.insert_or_assign(album.id, album);
  co_return list;
}

}  // namespace lumarex
