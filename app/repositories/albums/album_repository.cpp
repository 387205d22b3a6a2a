/*
 * Builds the pieces of the album repository and wires them together, the later ones made from the
 * earlier.
 */
#include "repositories/albums/album_repository.hpp"

namespace lumarex {

// The first initializer moves `backend` away, so the later ones reach it through `backend_`, which
// must not be null.
AlbumRepository::AlbumRepository(AppBoxOpener& boxes, std::unique_ptr<AlbumStorageBackend> backend, const Clock& clock,
                                 ConfiguredAlbumsFolder configuredAlbumsFolder, Options options)
    : backend_(std::move(backend)),
      viewCounts_(boxes, clock),
      store_(boxes, clock),
      folders_(*backend_, std::move(configuredAlbumsFolder), std::move(options)),
      listings_(store_),
      parts_{store_, folders_, listings_, *backend_, viewCounts_, clock},
      loading_(parts_),
      creation_(parts_, loading_),
      rename_(parts_, loading_),
      deletion_(parts_, loading_),
      edits_(parts_),
      import_(parts_, loading_, creation_),
      mediaEdits_(parts_),
      purge_(parts_),
      sync_(parts_, loading_, creation_),
      syncFiles_(parts_) {}

}  // namespace lumarex
