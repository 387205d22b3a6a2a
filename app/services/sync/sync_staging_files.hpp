#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/task.hpp"

namespace lumarex {

// The private folder where downloads are written before they are verified
// and placed in an album ("sync_downloads" in the app's cache folder), and
// the clean-up of what interrupted work left there. The folder is made with
// mode 0700 and used only when it is a directory of this user and not a
// link; nothing here ever follows a link.
class SyncStagingFiles {
 public:
  // `cacheFolder`: the app's cache folder; `tempFolder`: the system's
  // temporary folder, where an older version kept a shared staging folder.
  SyncStagingFiles(std::filesystem::path cacheFolder, std::filesystem::path tempFolder, const Clock& clock);

  // The app's cache folder under the user's cache folder, the system's
  // temporary folder.
  static SyncStagingFiles forPlatform(const Clock& clock);

  // A new path in the staging folder for a download of a file named
  // `fileName`: "<microseconds since the epoch>-<counter><extension>". Makes
  // the folder first. Fails with a file-system error "The download staging
  // folder is not a directory." when the path is anything but a directory
  // of this user (a link included), and "The download staging folder could
  // not be made private." when its mode cannot be set to 0700. Blocks
  // briefly on the file system.
  std::filesystem::path createTempFilePathNow(std::string_view fileName);
  // The same on the I/O lane.
  Task<std::filesystem::path> createTempFilePath(std::string fileName);

  // Removes the legacy shared staging folder when it is this user's own
  // directory, then every plain file in the staging folder older than this
  // object; ignores every failure. Called once when the engine loads.
  void cleanupStaleTempFilesNow();
  Task<void> cleanupStaleTempFiles();

  std::filesystem::path folder() const { return folder_; }
  std::filesystem::path legacyFolder() const { return legacyFolder_; }

  // The extension of `fileName` as staging names keep it: with its dot,
  // every run of \ / : * ? " < > | and white space made "_", left out when
  // longer than 16 characters.
  static std::string stagingExtension(std::string_view fileName);

 private:
  std::filesystem::path folder_;
  std::filesystem::path legacyFolder_;
  const Clock& clock_;
  Clock::WallTime createdAt_;
  std::uint64_t counter_ = 0;
  bool madePrivate_ = false;
};

}  // namespace lumarex
