#include "providers/albums/albums_provider.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/async.hpp"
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
    if (!hooks_.onAlbumDeleted) return;
    for (const std::string& id : albumIds) hooks_.onAlbumDeleted(id);
  });
}

AlbumsProvider::~AlbumsProvider() {
  life_.revoke();
  repository_.setOnAlbumsRemoved({});
}

std::string AlbumsProvider::folderKey(std::string_view directoryPath) {
  return normalizePath(trimWhiteSpace(directoryPath));
}

std::optional<Album> AlbumsProvider::albumById(const std::string& id) const {
  auto it = std::find_if(albums_.begin(), albums_.end(), [&](const Album& album) { return album.id == id; });
  if (it == albums_.end()) return std::nullopt;
  return *it;
}

std::string AlbumsProvider::albumTitleForItem(const AlbumMediaItem& item) const {
  auto album = albumById(item.albumId);
  return album ? album->title : std::string();
}

bool AlbumsProvider::isReadOnlyAlbum(const std::string& albumId) const {
  auto album = albumById(albumId);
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
  changedAlbumIds_ = std::move(changed);
  notifyListeners();
}

void AlbumsProvider::startInBackground(Task<void> work, std::string label) {
  ++backgroundWork_;
  // Runs to its end on its own: a rescan stores the album list and carries ids across a purge; the start's
  // sweep finishes restores from the trash and empties it.
  spawn(
      [](Task<void> work, LifeToken token, int& count) -> Task<void> {
        struct Leave {
          LifeToken token;
          int& count;
          ~Leave() {
            if (token) --count;
          }
        } leave{std::move(token), count};
        co_await std::move(work);
      }(std::move(work), life_.token(), backgroundWork_),
      std::move(label));
}

}  // namespace lumarex
