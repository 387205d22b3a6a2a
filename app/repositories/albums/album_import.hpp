#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "models/album.hpp"
#include "models/album_media_item.hpp"
#include "models/imported_asset.hpp"
#include "repositories/albums/album_creation.hpp"
#include "repositories/albums/album_loading.hpp"
#include "repositories/albums/album_parts.hpp"

namespace lumarex {

// Per-item outcomes of a bulk file operation, in input order.
struct AlbumFilesOutcome {
  std::vector<AlbumMediaItem> failed;
  std::vector<AlbumMediaItem> succeeded;
};
struct AlbumFilesTransferOutcome {
  std::map<std::string, std::string> destinationsBySourcePath;
  std::vector<AlbumMediaItem> failed;
  std::vector<AlbumMediaItem> succeeded;
};

// Putting media files into album folders and taking them out. Every write
// that chooses a free name runs the choice and the write under the folder's
// lock; the store lock is held only to read or write the album list, never
// around a copy.
class AlbumImport {
 public:
  using Progress = std::function<void(std::size_t done, std::size_t total)>;

  AlbumImport(AlbumParts parts, AlbumLoading& loading, AlbumCreation& creation)
      : parts_(parts), loading_(loading), creation_(creation) {}

  // Writes the assets into the album (or a new album titled
  // `newAlbumTitle`), each under a free name; the first failure ends it,
  // the files written before it stay.
  Task<AlbumOperationResult> importFiles(std::vector<ImportedAsset> assets, std::string albumId,
                                         std::optional<std::string> newAlbumTitle = std::nullopt, bool refresh = true);
  // One capture into the album, or the camera album when the album is
  // absent or outside the library; a file of the same name and length
  // already there is not copied again.
  Task<AlbumOperationResult> addCameraCapture(ImportedAsset asset, std::optional<std::string> albumId);
  Task<std::string> copyLocalFileToAlbum(AlbumMediaItem item, std::string albumId);
  Task<std::string> moveLocalFileToAlbum(AlbumMediaItem item, std::string albumId);
  Task<AlbumFilesOutcome> copyLocalFilesToAlbum(std::vector<AlbumMediaItem> items, Progress onProgress,
                                                std::string albumId);
  Task<AlbumFilesTransferOutcome> moveLocalFilesToAlbum(std::vector<AlbumMediaItem> items, Progress onProgress,
                                                        std::string albumId);
  Task<void> deleteLocalFile(std::string path, bool allowUserConsent = false);
  Task<AlbumFilesOutcome> deleteLocalFiles(std::vector<AlbumMediaItem> items, Progress onProgress = {});
  // The file that placing `fileName` without a suffix would have made.
  Task<std::optional<std::string>> existingFilePathInAlbum(std::string albumId, std::string fileName);
  // True when the album's folder holds a file of the asset's name and
  // length.
  Task<bool> holdsSameFile(Album album, ImportedAsset asset);

 private:
  Task<AlbumFilesTransferOutcome> copyFilesIntoAlbum(std::vector<AlbumMediaItem> items, Progress onProgress,
                                                     std::string albumId);

  AlbumParts parts_;
  AlbumLoading& loading_;
  AlbumCreation& creation_;
};

}  // namespace lumarex
