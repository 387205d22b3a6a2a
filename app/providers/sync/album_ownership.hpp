#pragma once

#include <optional>
#include <stop_token>
#include <vector>

#include "core/task.hpp"
#include "models/album.hpp"
#include "models/sync/album_folders.hpp"
#include "services/sync/local_sync_media_scanner.hpp"

namespace lumarex {

class SyncEngineState;

// The album folders of `albums`, keyed by id (a later album of an id
// replaces an earlier one); an album is synced when the state holds its
// album sync record.
AlbumFolders albumFoldersOf(const std::vector<Album>& albums, const SyncEngineState& state);

// The scan with each file kept only under the album that owns it. A file's
// media record ties it to its album when that album is among the ones whose
// folders hold it (looked up by its path, else by its path with the storage
// spellings folded); otherwise `AlbumFolders::ownerOf` decides.
// `scannedAlbumIds` is carried over unchanged.
LocalSyncScanResult oneAlbumPerFile(LocalSyncScanResult result, const AlbumFolders& folders,
                                    const SyncEngineState& state);

// Scans the folders of `albums` and keeps each file in one album where the
// folders of `library` and `albums` together nest or overlap. `library`
// defaults to the state's `albumsById`. A failing scan is not caught.
Task<LocalSyncScanResult> scanAlbumsForSync(LocalSyncMediaScanner& scanner, const SyncEngineState& state,
                                            std::vector<Album> albums, std::optional<std::vector<Album>> library,
                                            std::stop_token stop);

}  // namespace lumarex
