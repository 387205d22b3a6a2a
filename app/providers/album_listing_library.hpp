#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/stream.hpp"
#include "core/task.hpp"
#include "models/album_auto_cover.hpp"
#include "models/album_media_item.hpp"
#include "models/media_item_list.hpp"
#include "models/shared_media_items.hpp"

namespace lumarex {

class AlbumsProvider;

// What the album view reads and writes of the local library: the scan of one
// album, its listing cache, the sync revision and the automatic cover. The
// view never holds the library's state, so a test can stand in for it.
// A write, once started, ends in the library even when the view that asked
// stops waiting for it.
class AlbumListingLibrary {
 public:
  using Items = std::vector<AlbumMediaItem>;

  virtual ~AlbumListingLibrary() = default;

  virtual Stream<MediaItemList> streamAlbumMedia(std::string albumId) = 0;
  virtual Task<std::optional<Items>> loadCachedAlbumPreview(std::string albumId, std::string sortKey) = 0;
  virtual Task<std::optional<Items>> loadCachedAlbumOrder(std::string albumId, std::string sortKey) = 0;
  // The records are read away from the UI thread, as they are shared.
  virtual Task<void> storeAlbumMediaCache(std::string albumId, SharedMediaItems items, std::string sortKey) = 0;
  virtual Task<void> invalidateAlbumPreviewCache(std::string albumId) = 0;
  virtual Task<void> forgetLibraryListing() = 0;
  virtual std::int64_t libraryRevision() const = 0;
  virtual bool remotelyChanged(const std::string& albumId) const = 0;
  virtual Task<void> updateAlbumAutoPreview(std::string albumId, std::string previewPath,
                                            std::optional<AlbumAutoCover> autoCover) = 0;
};

// The library as the app's albums state holder serves it.
class AlbumsProviderListingLibrary final : public AlbumListingLibrary {
 public:
  explicit AlbumsProviderListingLibrary(AlbumsProvider& albums) : albums_(albums) {}

  Stream<MediaItemList> streamAlbumMedia(std::string albumId) override;
  Task<std::optional<Items>> loadCachedAlbumPreview(std::string albumId, std::string sortKey) override;
  Task<std::optional<Items>> loadCachedAlbumOrder(std::string albumId, std::string sortKey) override;
  Task<void> storeAlbumMediaCache(std::string albumId, SharedMediaItems items, std::string sortKey) override;
  Task<void> invalidateAlbumPreviewCache(std::string albumId) override;
  Task<void> forgetLibraryListing() override;
  std::int64_t libraryRevision() const override;
  bool remotelyChanged(const std::string& albumId) const override;
  Task<void> updateAlbumAutoPreview(std::string albumId, std::string previewPath,
                                    std::optional<AlbumAutoCover> autoCover) override;

 private:
  AlbumsProvider& albums_;
};

}  // namespace lumarex
