#pragma once

#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/task.hpp"
#include "models/album.hpp"
#include "models/sync/sync_records.hpp"

namespace lumarex {

class AlbumRepository;
class AlbumsProvider;
class SyncEngineState;

// What a run changed in the local library, gathered between two hand-overs
// to the albums state holder: the ids of the albums whose media changed (a
// file downloaded, replaced, moved or removed), and whether the album list
// itself changed (an album made, removed, renamed, linked or adopted), so
// that every album must be reloaded.
class LibraryChanges {
 public:
  void addAlbum(std::string albumId) { albumIds_.insert(std::move(albumId)); }
  void markAlbumsChanged() { albumsChanged_ = true; }

  bool hasChanges() const { return !albumIds_.empty() || albumsChanged_; }
  bool albumsChanged() const { return albumsChanged_; }
  const std::set<std::string>& albumIds() const { return albumIds_; }

  void reset() {
    albumIds_.clear();
    albumsChanged_ = false;
  }

 private:
  std::set<std::string> albumIds_;
  bool albumsChanged_ = false;
};

// The least time between two throttled hand-overs.
inline constexpr std::chrono::seconds kLibraryChangesThrottle{3};

// When `changes` noted anything: empties it and hands the album ids and the
// album-list flag to the albums state holder, which reloads once for all.
Task<void> applyLibraryChanges(AlbumsProvider& albums, LibraryChanges& changes);

// applyLibraryChanges at most once per 3 s, for the download loops: nothing
// when the last hand-over (`lastLibraryChangesAt`) is more recent; otherwise
// the time becomes `now` and the changes are handed over. A clock set back
// behind the last hand-over does not hold it back.
Task<void> applyLibraryChangesThrottled(SyncEngineState& state, AlbumsProvider& albums, LibraryChanges& changes,
                                        SyncTime now);

// Replaces the state's `albumsById` with the albums state holder's list, or
// with the stored albums when that list is empty; gives the albums used.
Task<std::vector<Album>> refreshAlbumsById(SyncEngineState& state, AlbumsProvider& albums, AlbumRepository& repository);

}  // namespace lumarex
