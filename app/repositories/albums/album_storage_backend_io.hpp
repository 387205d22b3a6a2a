#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "repositories/albums/album_storage_backend.hpp"
#include "repositories/albums/album_storage_file_ops.hpp"

namespace lumarex {

// Reads the capture times of images in a killable helper process: one whole
// number of microseconds since the epoch (or null) per path, in a JSON list;
// none when the helper gave no answer by its deadline.
using ImageTakenAtJob = std::function<Task<std::optional<nlohmann::json>>(std::vector<std::string> paths)>;

// The desktop storage backend over the local file system. It keeps nothing
// between calls; blocking file work runs on the I/O lane.
class IoAlbumStorageBackend final : public AlbumStorageBackend {
 public:
  struct Options {
    // Image capture times; without it no image gets a time from its EXIF.
    ImageTakenAtJob imageTakenAt;
    // Where the managed album root lies; the application support directory
    // when empty.
    std::filesystem::path supportDirectory;
    // Runs at each step of a file copy, or of a move across file systems,
    // that leaves something on disk (storage_files::DiskStepHook), on the
    // I/O lane. Tests end the process there; the app leaves it empty.
    storage_files::DiskStepHook onDiskStep;
  };

  explicit IoAlbumStorageBackend(Options options);

  Task<std::vector<AlbumMediaItem>> listMediaItems(std::string albumId, std::string folderPath) override;
  Stream<std::vector<AlbumMediaItem>> streamMediaItemBatches(std::string albumId, std::string folderPath) override;
  Task<AlbumDirectoryStats> scanDirectory(std::string folderPath) override;
  Task<std::optional<CaptureDates>> readCaptureDates(std::vector<AlbumCoverCandidate> candidates) override;

  Task<bool> fileExists(std::string path) override;
  Task<std::optional<std::int64_t>> fileLength(std::string path) override;
  Task<std::optional<std::string>> readFileBytes(std::string path) override;
  Task<std::vector<std::string>> listDirectories(std::string folderPath) override;
  Task<bool> directoryExists(std::string path) override;
  Task<void> ensureDirectory(std::string path) override;
  Task<void> copyFile(std::string destinationPath, std::optional<std::string> sourcePath,
                      std::optional<std::string> bytes) override;
  Task<void> copyFileWithoutReplacing(std::string destinationPath, std::optional<std::string> sourcePath,
                                      std::optional<std::string> bytes) override;
  Task<void> stageCopy(std::string stagingPath, std::string sourcePath) override;
  Task<void> moveFile(std::string sourcePath, std::string destinationPath) override;
  Task<void> moveFileWithoutReplacing(std::string sourcePath, std::string destinationPath) override;
  Task<void> deleteFile(std::string path) override;
  Task<void> copyDirectory(std::string sourcePath, std::string destinationPath) override;
  Task<void> moveDirectory(std::string sourcePath, std::string destinationPath) override;
  Task<void> deleteDirectory(std::string path) override;
  Task<bool> deleteDirectoryIfEmpty(std::string path) override;
  std::string replacedBackupPathFor(const std::string& destinationPath) const override;
  std::string copyStagingPathFor(const std::string& destinationPath) const override;
  Task<std::string> getRepositoryRootPath() override;

  // Candidates per slice of a whole listing, and per batch of a stream.
  static constexpr std::size_t kSliceSize = 64;
  static constexpr std::size_t kFirstBatchSize = 40;
  // Files examined or scanned at once.
  static constexpr std::size_t kConcurrentScans = 8;

 private:
  Task<std::vector<AlbumMediaItem>> processBatch(std::vector<struct WalkedFile> candidates, std::string albumId);
  Task<std::optional<CaptureDates>> readImageTakenAtInWorker(std::vector<std::string> paths);

  Options options_;
};

// Whether a video's container may carry a capture time (".mp4", ".m4v",
// ".mov", ".3gp").
bool videoContainerHasCaptureTime(std::string_view path);

}  // namespace lumarex
