#pragma once

#include <memory>

#include "common/sync/remote_library_catalogue.hpp"
#include "repositories/album_repository.hpp"

namespace lumarex {

struct CompositionRoot;

// The library area's objects, owned by the composition root.
struct LibraryArea {
  // The account's library as the sync engine last pulled it; empty until
  // the sync engine fills it.
  RemoteLibraryCatalogue remoteLibraryCatalogue;
  std::unique_ptr<AlbumRepository> albums;
};

// Builds the album store over the app's boxes and the platform's storage
// backend. It reads the albums folder from the settings at every use: the
// folder the user chose, else the platform default the settings resolved.
void buildAlbumRepository(CompositionRoot& root);

}  // namespace lumarex
