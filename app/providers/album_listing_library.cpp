/*
 * Forwards the album view's library requests to the albums provider. It keeps no state beyond the
 * reference, so the provider must outlive this object. Streams and tasks are returned as the
 * provider made them, without a coroutine in between, so results and failures reach the caller
 * unchanged.
 */
#include "providers/album_listing_library.hpp"

#include "providers/albums/albums_provider.hpp"

namespace lumarex {

Stream<MediaItemList> AlbumsProviderListingLibrary::streamAlbumMedia(std::string albumId) {
  return albums_.streamAlbumMedia(std::move(albumId));
}

Task<std::optional<AlbumListingLibrary::Items>> AlbumsProviderListingLibrary::loadCachedAlbumPreview(
    std::string albumId, std::string sortKey) {
  return albums_.loadCachedAlbumPreview(std::move(albumId), std::move(sortKey));
}

Task<std::optional<AlbumListingLibrary::Items>> AlbumsProviderListingLibrary::loadCachedAlbumOrder(
    std::string albumId, std::string sortKey) {
  return albums_.loadCachedAlbumOrder(std::move(albumId), std::move(sortKey));
}

// Moving the items hands on the shared handle; the records themselves are not copied.
Task<void> AlbumsProviderListingLibrary::storeAlbumMediaCache(std::string albumId, SharedMediaItems items,
                                                              std::string sortKey) {
  return albums_.storeAlbumMediaCache(std::move(albumId), std::move(items), std::move(sortKey));
}

Task<void> AlbumsProviderListingLibrary::invalidateAlbumPreviewCache(std::string albumId) {
  return albums_.invalidateAlbumPreviewCache(std::move(albumId));
}

Task<void> AlbumsProviderListingLibrary::forgetLibraryListing() {
  return albums_.forgetLibraryListing();
}

std::int64_t AlbumsProviderListingLibrary::libraryRevision() const {
  return albums_.libraryRevision();
}

// The one answer worked out here: whether the id is among the albums of the provider's last remote
// change. The lookup ends before returning, so a reference to the id is enough.
bool AlbumsProviderListingLibrary::remotelyChanged(const std::string& albumId) const {
  return albums_.lastRemoteChangedAlbumIds().contains(albumId);
}

Task<void> AlbumsProviderListingLibrary::updateAlbumAutoPreview(std::string albumId, std::string previewPath,
                                                                std::optional<AlbumAutoCover> autoCover) {
  return albums_.updateAlbumAutoPreview(std::move(albumId), std::move(previewPath), std::move(autoCover));
}

}  // namespace lumarex
