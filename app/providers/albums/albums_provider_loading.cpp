#include <exception>
#include <utility>

#include "core/log.hpp"
#include "providers/albums/albums_provider.hpp"
#include "repositories/albums/album_repository.hpp"
#include "repositories/tag_repository.hpp"

// Loading the album list: the first load, rescans (periodic, on return to
// the foreground, after the sync engine changed albums) and the purge of
// the local library.
namespace lumarex {

namespace {

std::int64_t mediaCount(const std::vector<Album>& albums) {
  std::int64_t count = 0;
  for (const Album& album : albums) count += album.itemCount;
  return count;
}

}  // namespace

Task<void> AlbumsProvider::load() {
  return inScope(loadNow(), "Library not loaded");
}

Task<bool> AlbumsProvider::loadOnceStored(Task<void> store) {
  return inScope(loadOnceStoredNow(std::move(store)), "Library setup failed");
}

Task<void> AlbumsProvider::reload() {
  return inScope(reloadAlbums(false), "Library reload failed");
}

Task<void> AlbumsProvider::retryLoad() {
  return inScope(reloadInBackground(), "Library rescan failed");
}

Task<void> AlbumsProvider::applyRemoteLibraryChanges(bool full, std::set<std::string> albumIds) {
  return inScope(applyRemoteLibraryChangesNow(full, std::move(albumIds)), "Remote library changes not applied");
}

Task<void> AlbumsProvider::purgeLocalData(LibraryFilePurge files, bool notify) {
  return inScope(purgeLocalDataNow(files, notify), "Local library not purged");
}

Task<bool> AlbumsProvider::loadOnceStoredNow(Task<void> store) {
  try {
    co_await std::move(store);
  } catch (...) {
    log::failure("Storing the library folder failed", std::current_exception());
    co_return false;
  }
  try {
    co_await loadNow();
  } catch (...) {
    log::failure("Library load failed", std::current_exception());
  }
  co_return true;
}

Task<void> AlbumsProvider::loadNow() {
  auto stored = co_await repository_.loadPersistedAlbums();
  if (!stored.empty()) {
    loading_ = false;
    setAlbums(std::move(stored));
  }
  bool failed = false;
  try {
    co_await reloadAlbums();
  } catch (...) {
    log::failure("Library not loaded", std::current_exception());
    failed = true;
  }
  if (failed) {
    loading_ = false;
    loadFailed_ = true;
    notifyListeners();
  } else {
    loadFailed_ = false;
    std::optional<std::string> root;
    try {
      root = co_await repository_.resolveLocalAlbumsRootPath();
    } catch (...) {
    }
    log::message("Library loaded: " + std::to_string(albums_.size()) + " albums, " +
                 std::to_string(mediaCount(albums_)) + " media files (" +
                 (root ? "albums folder: " + *root : std::string("no albums folder")) + ")");
  }
  enableDefaultFolderMonitoring();
  startInBackground(
      [](AlbumsProvider& self) -> Task<void> {
        // Album folders first: a restore from the trash that a crash cut
        // short is finished there, and the trash then forgets its record.
        try {
          co_await self.repository_.sweepLeftoverStagingFiles();
        } catch (...) {
          log::failure("Leftover staging files not swept", std::current_exception());
        }
        try {
          co_await self.purgeExpiredTrashNow();
        } catch (...) {
        }
      }(*this),
      "Trash expiry failed");
}

Task<void> AlbumsProvider::reloadAlbums(bool notifyIfChangedOnly) {
  auto albums = co_await repository_.loadAlbums();
  co_await carryIdsAcrossPurge(albums);
  const bool wasLoading = std::exchange(loading_, false);
  // A rescan that found nothing new leaves the list and the screens as
  // they are: equal texts mean equal lists.
  if (!wasLoading && notifyIfChangedOnly && encodeAlbumList(albums_) == encodeAlbumList(albums)) co_return;
  setAlbums(std::move(albums));
}

Task<void> AlbumsProvider::reloadInBackground() {
  bool failed = false;
  try {
    co_await reloadAlbums(true);
  } catch (...) {
    log::failure("Library rescan failed", std::current_exception());
    failed = true;
  }
  if (failed != loadFailed_) {
    loadFailed_ = failed;
    notifyListeners();
  }
}

void AlbumsProvider::enableDefaultFolderMonitoring() {
  if (folderMonitorTimer_.active()) return;
  folderMonitorTimer_ = timers_.every(std::chrono::duration_cast<Timers::Duration>(kRescanPeriod), [this] {
    if (!busy_) startInBackground(reloadInBackground(), "Library rescan failed");
  });
}

void AlbumsProvider::didChangeAppLifecycleState(AppLifecycleState state) {
  if (state != AppLifecycleState::resumed || busy_ || !folderMonitorTimer_.active()) return;
  startInBackground(reloadInBackground(), "Library rescan failed");
}

Task<void> AlbumsProvider::carryIdsAcrossPurge(const std::vector<Album>& albums) {
  if (albums.empty()) co_return;
  // A purge in an earlier process left its ids in the store.
  if (!purgedFolderAlbumIds_ && !carriedIdsRead_) {
    carriedIdsRead_ = true;
    auto stored = co_await repository_.loadCarriedAlbumIds();
    if (!stored.empty()) purgedFolderAlbumIds_ = std::move(stored);
  }
  if (!purgedFolderAlbumIds_) co_return;
  // The remembered ids serve exactly one non-empty reload.
  const auto remembered = *std::exchange(purgedFolderAlbumIds_, std::nullopt);
  if (hooks_.onAlbumIdReplaced) {
    for (const Album& album : albums) {
      if (!album.directoryPath) continue;
      auto it = remembered.find(folderKey(*album.directoryPath));
      if (it == remembered.end() || it->second == album.id) continue;
      co_await hooks_.onAlbumIdReplaced(it->second, album.id);
    }
  }
  // Only once they are handed on: a process ending before starts over.
  co_await repository_.forgetCarriedAlbumIds();
}

Task<void> AlbumsProvider::applyRemoteLibraryChangesNow(bool full, std::set<std::string> albumIds) {
  if (albumIds.empty() && !full) co_return;
  lastRemoteChangedAlbumIds_ = albumIds;
  ++libraryRevision_;
  if (full) {
    co_await reloadAlbums(false);
    co_return;
  }
  auto albums = co_await repository_.reloadAlbums(albumIds);
  loading_ = false;
  setAlbums(std::move(albums), std::move(albumIds));
}

Task<void> AlbumsProvider::purgeLocalDataNow(LibraryFilePurge files, bool notify) {
  busy_ = true;
  if (notify) notifyListeners();
  std::exception_ptr error;
  try {
    // Ids a purge before remembered and no load handed on yet stay, unless
    // the folder's album has an id of its own now.
    std::map<std::string, std::string> idsByFolder =
        purgedFolderAlbumIds_ ? *purgedFolderAlbumIds_ : co_await repository_.loadCarriedAlbumIds();
    carriedIdsRead_ = true;
    for (const Album& album : co_await repository_.loadPersistedAlbums()) {
      if (album.directoryPath) idsByFolder[folderKey(*album.directoryPath)] = album.id;
    }
    co_await repository_.purgeLocalData(files, idsByFolder);
    purgedFolderAlbumIds_ = std::move(idsByFolder);
    if (files != LibraryFilePurge::none) co_await emptyTrashNow();
    co_await tags_.purgeLocalData();
    co_await viewCounts_.clear();
    albums_.clear();
    changedAlbumIds_.reset();
  } catch (...) {
    error = std::current_exception();
  }
  busy_ = false;
  if (notify) notifyListeners();
  if (error) std::rethrow_exception(error);
}

}  // namespace lumarex
