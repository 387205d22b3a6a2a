/*
 * Hands out unique paths in a private staging folder and clears out what earlier work left there.
 * Each of the two jobs has a blocking form, ending in "Now", and a task that runs it on the I/O
 * lane. The folder is checked on each request for a path, while its mode is settled only once per
 * object. The time of construction divides old files from new ones in the clean-up.
 */
#include "services/sync/sync_staging_files.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <regex>
#include <stdexcept>
#include <system_error>

#include "core/on_worker.hpp"

namespace lumarex {

namespace {

constexpr const char* kNotADirectory = "The download staging folder is not a directory.";
constexpr const char* kNotPrivate = "The download staging folder could not be made private.";
constexpr std::size_t kMaxExtensionLength = 16;

// True when `path` is a directory of this user and not a link.
bool ownDirectory(const std::filesystem::path& path, struct stat& info) {
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

}  // namespace

// Only a reference to the clock is kept, so the clock must outlive this object.
SyncStagingFiles::SyncStagingFiles(std::filesystem::path cacheFolder, std::filesystem::path tempFolder,
                                   const Clock& clock)
    : folder_(std::move(cacheFolder) / "sync_downloads"),
      legacyFolder_(std::move(tempFolder) / "lumarex_sync_downloads"),
      clock_(clock),
      createdAt_(clock.now()) {}

SyncStagingFiles SyncStagingFiles::forPlatform(const Clock& clock) {
  return SyncStagingFiles(std::filesystem::path(g_get_user_cache_dir()) / "lumarex", g_get_tmp_dir(), clock);
}

std::string SyncStagingFiles::stagingExtension(std::string_view fileName) {
  const std::string extension = std::filesystem::path(std::string(fileName)).extension().string();
  static const std::regex unsafe(R"([\\/:*?"<>|\s]+)");
  std::string safe = std::regex_replace(extension, unsafe, "_");
  // The length is taken after the replacement and includes the dot: 16 is kept, 17 gives an empty
  // text.
  return safe.size() > kMaxExtensionLength ? std::string() : safe;
}

std::filesystem::path SyncStagingFiles::createTempFilePathNow(std::string_view fileName) {
  // Makes only the parents; the staging folder itself is left to mkdir, which gives it its mode at
  // creation.
  std::filesystem::create_directories(folder_.parent_path());
  // Made private from the start; an existing folder is checked, not trusted.
  if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::filesystem::filesystem_error("The download staging folder could not be made", folder_,
                                            std::error_code(errno, std::generic_category()));
  }
  struct stat info {};
  // EEXIST is also reported for a plain file or a link, so what lies at the path still has to be
  // examined.
  if (!ownDirectory(folder_, info)) {
    throw std::filesystem::filesystem_error(kNotADirectory, folder_, std::make_error_code(std::errc::not_a_directory));
  }
  if (!madePrivate_) {
    // The mask includes the set-id and sticky bits, so 01700 is reset just like 0755.
    if ((info.st_mode & 07777) != 0700) {
      // Through a descriptor of the directory itself, so a link swapped in
      // after the check is never followed.
      const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      const bool changed = fd >= 0 && ::fchmod(fd, 0700) == 0;
      if (fd >= 0) ::close(fd);
      if (!changed) throw std::runtime_error(kNotPrivate);
    }
    // Set only after success, so a failed change of mode is tried again on the next call.
    madePrivate_ = true;
  }
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(clock_.now().time_since_epoch()).count();
  // The counter keeps two names made in the same microsecond apart. Only the path is made here,
  // not the file.
  return folder_ / (std::to_string(micros) + "-" + std::to_string(++counter_) + stagingExtension(fileName));
}

Task<std::filesystem::path> SyncStagingFiles::createTempFilePath(std::string fileName) {
  // The work captures `this`, so the object must live until the task is done.
  co_return co_await onWorker(Lane::io,
                              [this, fileName = std::move(fileName)] { return createTempFilePathNow(fileName); });
}

void SyncStagingFiles::cleanupStaleTempFilesNow() {
  std::error_code ignored;
  struct stat info {};
  // The system's temporary folder is shared, so a directory of another user under that name is
  // left alone.
  if (ownDirectory(legacyFolder_, info)) std::filesystem::remove_all(legacyFolder_, ignored);
  if (!ownDirectory(folder_, info)) return;
  std::filesystem::directory_iterator entries(folder_, ignored);
  for (const auto& entry : entries) {
    struct stat file {};
    if (::lstat(entry.path().c_str(), &file) != 0 || !S_ISREG(file.st_mode)) continue;
    const auto modified = Clock::WallTime(std::chrono::duration_cast<Clock::WallTime::duration>(
        std::chrono::seconds(file.st_mtim.tv_sec) + std::chrono::nanoseconds(file.st_mtim.tv_nsec)));
    // Files written since this object was made are kept, so running downloads are not disturbed.
    if (modified < createdAt_) std::filesystem::remove(entry.path(), ignored);
  }
}

Task<void> SyncStagingFiles::cleanupStaleTempFiles() {
  co_await onWorker(Lane::io, [this] { cleanupStaleTempFilesNow(); });
}

}  // namespace lumarex
