/*
 * Finds leftovers directly inside album folders by name, file type and age, then unlinks staging
 * files and hands move notes on to be settled. The task version passes its folder list to a worker
 * on the I/O lane, which goes through the folders one after another. A folder that can't be opened
 * or a file that can't be unlinked doesn't stop the sweep.
 */
#include "repositories/albums/stale_staging_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/log.hpp"
#include "core/on_worker.hpp"
#include "engine/unique_fd.hpp"
#include "repositories/albums/move_journal.hpp"

namespace lumarex {

bool isStaleStagingName(std::string_view name) {
  static constexpr std::string_view kMarker = ".lumarex-";
  static constexpr std::string_view kEnd = "-tmp";
  if (!name.starts_with('.')) return false;
  // Starting at 1 keeps the leading dot from serving as the marker's own, so ".lumarex-1-tmp"
  // doesn't match. In ".a.lumarex-1.lumarex-2-tmp.jpg" the first run is "1" and fails, the second
  // is "2-tmp" and matches.
  for (auto at = name.find(kMarker, 1); at != std::string_view::npos; at = name.find(kMarker, at + 1)) {
    // The tag runs up to the next dot; "-tmp" must end inside that run.
    const std::size_t tag = at + kMarker.size();
    const std::size_t dot = name.find('.', tag);
    const std::string_view run = name.substr(tag, dot == std::string_view::npos ? std::string_view::npos : dot - tag);
    if (run.find(kEnd) != std::string_view::npos) return true;
  }
  return false;
}

namespace {

bool modifiedBefore(const struct stat& info, std::chrono::system_clock::time_point limit) {
  const auto modified =
      std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  return modified < limit;
}

void sweepFolder(const std::string& folder, std::optional<std::chrono::system_clock::time_point> olderThan) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) {
    // An absent folder, or a path that is no directory, has nothing to sweep and isn't worth a log
    // line.
    if (errno != ENOENT && errno != ENOTDIR)
      log::debug("Album folder not swept: " + folder + ": " + std::strerror(errno));
    return;
  }
  // fdopendir takes the descriptor; unlinkat works on a second one so a
  // folder renamed meanwhile is still the one swept.
  UniqueFd listing(::dup(fd.get()));
  std::unique_ptr<DIR, decltype(&::closedir)> dir(listing ? ::fdopendir(listing.get()) : nullptr, &::closedir);
  if (!dir) return;
  // From here closedir closes the descriptor; releasing it only after fdopendir succeeded avoids
  // both a leak and a double close.
  listing.release();
  while (dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    const bool moveNote = storage_files::isMoveJournalName(name);
    if (!moveNote && !isStaleStagingName(name)) continue;
    struct stat info {};
    // Without following links, a link to a directory counts as a link here and can still be
    // removed.
    if (::fstatat(fd.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(info.st_mode)) continue;
    if (olderThan && !modifiedBefore(info, *olderThan)) continue;
    if (moveNote) {
      // A note that isn't a regular file is left in place, neither settled nor unlinked.
      if (S_ISREG(info.st_mode)) storage_files::settleMoveJournal(folder + "/" + std::string(name));
      continue;
    }
    // ENOENT means the file is already gone, which is the wanted result.
    if (::unlinkat(fd.get(), entry->d_name, 0) != 0 && errno != ENOENT)
      log::debug("Stale staging file not removed: " + folder + "/" + std::string(name) + ": " + std::strerror(errno));
  }
}

}  // namespace

void sweepStaleStagingFiles(const std::vector<std::string>& folders,
                            std::optional<std::chrono::system_clock::time_point> olderThan) {
  for (const auto& folder : folders) {
    if (!folder.empty()) sweepFolder(folder, olderThan);
  }
}

Task<void> sweepPlatformStaleCopyFiles(std::vector<std::string> folders,
                                       std::optional<std::chrono::system_clock::time_point> olderThan) {
  co_await onWorker(Lane::io,
                    [folders = std::move(folders), olderThan] { sweepStaleStagingFiles(folders, olderThan); });
}

}  // namespace lumarex
