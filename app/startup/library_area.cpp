#include "startup/library_area.hpp"

#include "services/derived_library_data.hpp"
#include "services/library/platform_album_storage_backend.hpp"
#include "startup/composition_root.hpp"

namespace lumarex {

void buildAlbumRepository(CompositionRoot& root) {
  SettingsProvider& settings = *root.desktop.settings;
  root.library.albums =
      std::make_unique<AlbumRepository>(root.boxes, createPlatformAlbumStorageBackend(), root.media.clock,
                                        [&settings] { return settings.effectiveAlbumsFolderPath(); });
}

void buildTagRepository(CompositionRoot& root) {
  root.library.tags = std::make_unique<TagRepository>(root.boxes);
}

void buildAlbumsProvider(CompositionRoot& root) {
  LibraryArea& area = root.library;
  area.albumsState = std::make_unique<AlbumsProvider>(AlbumsProvider::Services{
      .albums = *area.albums,
      .tags = *area.tags,
      .boxes = root.boxes,
      .clock = root.media.clock,
      .timers = area.timers,
      .supportDirectory = root.supportDirectory,
  });
  SettingsProvider& settings = *root.desktop.settings;
  area.albumsState->hooks().onAlbumIdReplaced = [&settings](std::string oldId, std::string newId) {
    return settings.replaceAlbumId(std::move(oldId), std::move(newId));
  };
  area.services.emplace(LibraryServices{.albums = *area.albums, .albumsState = *area.albumsState, .tags = *area.tags});
  area.occasions = std::make_unique<MediaOccasionCache>(root.boxes);
  area.places = std::make_unique<MediaLocationRepository>(root.boxes);
  area.scanMarks = std::make_unique<LibraryScanMarks>(root.boxes);
  area.hashes = std::make_unique<MediaHashRepository>(root.boxes);
}

Task<void> clearDerivedLibraryData(CompositionRoot& root) {
  LibraryArea& area = root.library;
  SettingsProvider& settings = *root.desktop.settings;
  return clearDerivedLibraryData(
      DerivedLibraryStores{
          .occasions = *area.occasions,
          .places = *area.places,
          .scanMarks = *area.scanMarks,
          .viewCounts = area.albums->viewCounts(),
          .hashes = *area.hashes,
      },
      [&settings] { return settings.forgetTrips(); });
}

}  // namespace lumarex
