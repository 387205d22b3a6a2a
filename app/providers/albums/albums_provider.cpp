/*
 * Keeps the album list and answers lookups from it, while the repository does the folder checks. A
 * new list goes in through setAlbums, which notifies listeners; lookups by id then scan that list.
 * Background work runs in the task scope and is counted, so idle() can tell when it has ended.
 */
#include "providers/albums/albums_provider.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/trim_white_space.hpp"
#include "media/library/media_paths.hpp"
#include "repositories/albums/album_repository.hpp"

namespace lumarex {

AlbumsProvider::AlbumsProvider(Services services)
    : repository_(services.albums),
      tags_(services.tags),
      boxes_(services.boxes),
      timers_(services.timers),
      clock_(services.clock),
      supportDirectory_(std::move(services.supportDirectory)),
      viewCounts_(services.boxes, services.clock) {
  repository_.setOnAlbumsRemoved([this](const std::vector<std::string>& albumIds) {
    // Looked up at each removal, so a hook set after construction still gets called.
    if (!hooks_.onAlbumDeleted) return;
    for (const std::string& id : albumIds) hooks_.onAlbumDeleted(id);
  });
}

AlbumsProvider::~AlbumsProvider() {
  // The callback captures this, and the repository is only referenced here, so it must not keep
  // the callback.
  repository_.setOnAlbumsRemoved({});
}

std::string AlbumsProvider::folderKey(std::string_view directoryPath) {
  return normalizePath(trimWhiteSpace(directoryPath));
}

std::optional<Album> AlbumsProvider::albumById(const std::string& id) const {
  auto it = std::find_if(albums_.begin(), albums_.end(), [&](const Album& album) { return album.id == id; });
  if (it == albums_.end()) return std::nullopt;
  // A copy, so it stays valid when setAlbums replaces the list.
  return *it;
}

std::string AlbumsProvider::albumTitleForItem(const AlbumMediaItem& item) const {
  auto album = albumById(item.albumId);
  return album ? album->title : std::string();
}

bool AlbumsProvider::isReadOnlyAlbum(const std::string& albumId) const {
  auto album = albumById(albumId);
  // An album that isn't shared is never read-only here, even with canEditMedia false.
  return album && album->shared && !album->canEditMedia;
}

Task<bool> AlbumsProvider::keepsFolderInPlace(Album album) {
  return repository_.keepsFolderInPlace(std::move(album));
}

Task<AlbumFolderFate> AlbumsProvider::folderFate(Album album) {
  return repository_.folderFate(std::move(album));
}

void AlbumsProvider::setAlbums(std::vector<Album> albums, std::optional<std::set<std::string>> changed) {
  albums_ = std::move(albums);
  // Set before notifying, so listeners read the new list together with its matching ids.
  changedAlbumIds_ = std::move(changed);
  notifyListeners();
}

void AlbumsProvider::startInBackground(Task<void> work, std::string label) {
  // Raised before the start, so idle() is already false when the work begins.
  ++backgroundWork_;
  tasks_.start(counted(std::move(work)), std::move(label));
}

Task<void> AlbumsProvider::counted(Task<void> work) {
  // Also when the scope destroys the frame: the count is a member, and the
  // scope goes before it.
  struct Leave {
    int& count;
    ~Leave() { --count; }
  } leave{backgroundWork_};
  // A throw from the work also unwinds through leave, lowering the count.
  co_await std::move(work);
}

}  // namespace lumarex
