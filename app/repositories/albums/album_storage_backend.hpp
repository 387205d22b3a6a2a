#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/local_time.hpp"
#include "core/stream.hpp"
#include "core/task.hpp"
#include "models/album_cover_candidate.hpp"
#include "models/album_media_item.hpp"

namespace lumarex {

// The summary of one album folder that a rescan copies into the album record.
struct AlbumDirectoryStats {
  int itemCount = 0;
  int imageCount = 0;
  int videoCount = 0;
  // The latest of the folder's own modification time and its media files'.
  localtime::Moment updatedAt{};
  std::int64_t storageBytes = 0;
  // The first media file in the album's default order, newest first.
  std::optional<std::string> previewPath;
  // No media, the marker ".nomedia" directly inside, no other visible file.
  bool markedEmptyAlbum = false;
  // One per media file in walk order; none when the folder does not exist.
  std::optional<std::vector<AlbumCoverCandidate>> coverCandidates;

  bool operator==(const AlbumDirectoryStats&) const = default;
};

// Capture times by path; a path whose file gave none maps to none.
using CaptureDates = std::map<std::string, std::optional<localtime::Moment>>;

// The storage backend: every way the library reads album folders and moves
// files on disk. The backend holds no state; callers serialise writes to one
// folder.
class AlbumStorageBackend {
 public:
  virtual ~AlbumStorageBackend() = default;

  // Reading album folders. Every media item of the folder, sorted newest
  // modification first; an absent folder gives an empty list. A folder that
  // exists but cannot be opened fails.
  virtual Task<std::vector<AlbumMediaItem>> listMediaItems(std::string albumId, std::string folderPath) = 0;
  // Non-empty batches in walk order while the walk goes on. The backend
  // must outlive the stream's listening.
  virtual Stream<std::vector<AlbumMediaItem>> streamMediaItemBatches(std::string albumId, std::string folderPath) = 0;
  // Reads no file contents.
  virtual Task<AlbumDirectoryStats> scanDirectory(std::string folderPath) = 0;
  // None as a whole when the image capture times could not be read.
  virtual Task<std::optional<CaptureDates>> readCaptureDates(std::vector<AlbumCoverCandidate> candidates) = 0;

  // File operations.
  virtual Task<bool> fileExists(std::string path) = 0;
  virtual Task<std::optional<std::int64_t>> fileLength(std::string path) = 0;
  virtual Task<std::optional<std::string>> readFileBytes(std::string path) = 0;
  virtual Task<std::vector<std::string>> listDirectories(std::string folderPath) = 0;
  virtual Task<bool> directoryExists(std::string path) = 0;
  virtual Task<void> ensureDirectory(std::string path) = 0;
  // From `sourcePath` when it is given and not empty, else from `bytes`.
  virtual Task<void> copyFile(std::string destinationPath, std::optional<std::string> sourcePath,
                              std::optional<std::string> bytes) = 0;
  // As copyFile, never replacing a file at the destination (one made
  // meanwhile too): that fails as already existing.
  virtual Task<void> copyFileWithoutReplacing(std::string destinationPath, std::optional<std::string> sourcePath,
                                              std::optional<std::string> bytes) = 0;
  // Copies the file at `sourcePath` to `stagingPath`, a hidden sibling of
  // where it is going, with its bytes flushed but not the folder: the copy
  // only counts once a move (moveFile, moveFileWithoutReplacing) has given it
  // its final name, and that move flushes the folder. A failed copy leaves
  // nothing at `stagingPath`.
  virtual Task<void> stageCopy(std::string stagingPath, std::string sourcePath) = 0;
  // Replaces a file at the destination; the new name is flushed to disk
  // when this answers.
  virtual Task<void> moveFile(std::string sourcePath, std::string destinationPath) = 0;
  // Never replaces a file at the destination; see
  // storage_files::moveFileWithoutReplacing.
  virtual Task<void> moveFileWithoutReplacing(std::string sourcePath, std::string destinationPath) = 0;
  // Deletes the file when it exists; a file that cannot be deleted fails.
  virtual Task<void> deleteFile(std::string path) = 0;
  virtual Task<void> copyDirectory(std::string sourcePath, std::string destinationPath) = 0;
  virtual Task<void> moveDirectory(std::string sourcePath, std::string destinationPath) = 0;
  virtual Task<void> deleteDirectory(std::string path) = 0;
  virtual Task<bool> deleteDirectoryIfEmpty(std::string path) = 0;
  virtual std::string replacedBackupPathFor(const std::string& destinationPath) const = 0;
  virtual std::string copyStagingPathFor(const std::string& destinationPath) const = 0;
  // "repository/albums" in the application support directory, made (0700)
  // when missing.
  virtual Task<std::string> getRepositoryRootPath() = 0;

  // The seed-based placeholders a record carries before its media is read.
  static double aspectRatioForSeed(std::string_view seed);
  static std::uint32_t accentColorForSeed(std::string_view seed);
};

}  // namespace lumarex
