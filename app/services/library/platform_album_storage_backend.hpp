#pragma once

#include <memory>

#include "repositories/albums/album_storage_backend_io.hpp"

namespace lumarex {

class KillableWorker;

// Image capture times through `worker`'s job kind for them, with the
// deadline of a metadata job over that many files.
ImageTakenAtJob killableImageTakenAtJob(KillableWorker& worker);

// The desktop backend, reading image capture times in the process's killable
// worker and keeping managed albums in the application support directory.
std::unique_ptr<AlbumStorageBackend> createPlatformAlbumStorageBackend();

}  // namespace lumarex
