#pragma once

#include <memory>
#include <optional>

#include "common/sync/remote_library_catalogue.hpp"
#include "core/timers.hpp"
#include "providers/albums_provider.hpp"
#include "repositories/album_repository.hpp"
#include "repositories/library_scan_marks.hpp"
#include "repositories/media_hash_repository.hpp"
#include "repositories/media_location_repository.hpp"
#include "repositories/media_occasion_cache.hpp"
#include "repositories/tag_repository.hpp"
#include "startup/library_services.hpp"

namespace lumarex {

struct CompositionRoot;

// The library area's objects, owned by the composition root.
struct LibraryArea {
  // The account's library as the sync engine last pulled it; empty until
  // the sync engine fills it.
  RemoteLibraryCatalogue remoteLibraryCatalogue;
  std::unique_ptr<AlbumRepository> albums;
  // The intelligence area's tag store, which the albums state is built on.
  std::unique_ptr<TagRepository> tags;
  // The albums state's periodic rescan.
  GLibTimers timers;
  std::unique_ptr<AlbumsProvider> albumsState;
  std::optional<LibraryServices> services;
  // What the library derives from the media and can derive again; emptied
  // at sign-out.
  std::unique_ptr<MediaOccasionCache> occasions;
  std::unique_ptr<MediaLocationRepository> places;
  std::unique_ptr<LibraryScanMarks> scanMarks;
  std::unique_ptr<MediaHashRepository> hashes;
};

// Builds the album store over the app's boxes and the platform's storage
// backend. It reads the albums folder from the settings at every use: the
// folder the user chose, else the platform default the settings resolved.
void buildAlbumRepository(CompositionRoot& root);

// Builds the tag store over the app's boxes.
void buildTagRepository(CompositionRoot& root);

// Builds the albums state over the album and tag stores, with the settings
// following album ids that change, and publishes the library area.
void buildAlbumsProvider(CompositionRoot& root);

// The sign-out's clearing of what the library derived: the derived stores
// and the remembered trips.
Task<void> clearDerivedLibraryData(CompositionRoot& root);

}  // namespace lumarex
