/*
 * Lists the files of a folder tree in batches without recursion: a stack of open directory handles
 * stands for the path from the root to the current folder. Opening checks the root and puts its
 * handle on the stack; each call of next reads from the top handle, pushes a subfolder when it
 * meets one and pops a folder that is read to its end. Since the handles keep their read
 * positions, a later call goes on where the last one stopped. An empty stack means the walk has
 * ended.
 */
#include "repositories/albums/folder_walk.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "core/log.hpp"

namespace lumarex {

// Whole microseconds, the rest cut off: 2 s and 1999 ns become 2,000,001.
localtime::Moment modifiedAtOf(const struct timespec& mtime) {
  return localtime::Moment(
      std::chrono::microseconds(static_cast<std::int64_t>(mtime.tv_sec) * 1'000'000 + mtime.tv_nsec / 1000));
}

std::unique_ptr<FolderWalk> FolderWalk::open(const std::string& root, Filter filter) {
  struct stat info {};
  if (::stat(root.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return nullptr;
    throw std::system_error(errno, std::generic_category(), "Cannot examine the folder " + root);
  }
  if (!S_ISDIR(info.st_mode)) return nullptr;
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot open the folder " + root);
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    // Saved first, because close may overwrite errno.
    int error = errno;
    ::close(fd);
    throw std::system_error(error, std::generic_category(), "Cannot list the folder " + root);
  }
  // From here the handle owns `fd`, and closedir closes both. The constructor is private, so
  // make_unique could not call it.
  return std::unique_ptr<FolderWalk>(new FolderWalk(root, std::move(filter), dir, modifiedAtOf(info.st_mtim)));
}

FolderWalk::FolderWalk(std::string root, Filter filter, DIR* rootDir, localtime::Moment modifiedAt)
    : root_(std::move(root)), filter_(std::move(filter)), rootModifiedAt_(modifiedAt) {
  prefix_ = root_.ends_with('/') ? root_ : root_ + "/";
  levels_.push_back(Level{rootDir, "", false});
}

FolderWalk::~FolderWalk() {
  closeAll();
}

void FolderWalk::closeAll() {
  for (auto& level : levels_) ::closedir(level.dir);
  levels_.clear();
}

// `limit` is the total size of `out`, files from earlier calls included. True means only that
// folders are still open; the next call may add nothing and answer false.
bool FolderWalk::next(std::vector<WalkedFile>& out, std::size_t limit) {
  while (!levels_.empty() && out.size() < limit) {
    Level& level = levels_.back();
    errno = 0;
    struct dirent* entry = ::readdir(level.dir);
    if (!entry) {
      // The end of the folder, or a read error of it: either way what could
      // be read is the listing.
      ::closedir(level.dir);
      levels_.pop_back();
      continue;
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
      if (!level.reportedBadName) {
        level.reportedBadName = true;
        log::debug("Skipped names that are not UTF-8 in " + prefix_ + level.relative);
      }
      continue;
    }
    const bool topLevel = levels_.size() == 1;
    unsigned char type = entry->d_type;
    // DT_UNKNOWN passes, since some file systems do not report a type in the listing; fstatat
    // settles it below.
    if (type == DT_LNK || (type != DT_UNKNOWN && type != DT_DIR && type != DT_REG)) continue;
    if (type == DT_DIR || type == DT_UNKNOWN) {
      if (type == DT_DIR && name.front() == '.') continue;
      int dirFd = ::dirfd(level.dir);
      if (type == DT_UNKNOWN) {
        struct stat info {};
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(info.st_mode)) {
          if (!filter_(name, topLevel)) continue;
          out.push_back(WalkedFile{prefix_ + level.relative + std::string(name), level.relative + std::string(name),
                                   static_cast<std::int64_t>(info.st_size), modifiedAtOf(info.st_mtim), topLevel});
          continue;
        }
        if (!S_ISDIR(info.st_mode) || name.front() == '.') continue;
      }
      // Opened relative to the parent's handle. O_NOFOLLOW refuses a link that took the folder's
      // name after it was listed.
      int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) continue;
      DIR* child = ::fdopendir(fd);
      if (!child) {
        ::close(fd);
        continue;
      }
      // Built before the push, which may reallocate `levels_` and leave `level` dangling.
      std::string relative = level.relative + std::string(name) + "/";
      levels_.push_back(Level{child, std::move(relative), false});
      continue;
    }
    // The filter comes before fstatat, so files it turns down cost no system call.
    if (!filter_(name, topLevel)) continue;
    struct stat info {};
    if (::fstatat(::dirfd(level.dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
      continue;
    }
    out.push_back(WalkedFile{prefix_ + level.relative + std::string(name), level.relative + std::string(name),
                             static_cast<std::int64_t>(info.st_size), modifiedAtOf(info.st_mtim), topLevel});
  }
  return !levels_.empty();
}

std::vector<WalkedFile> FolderWalk::rest() {
  std::vector<WalkedFile> files;
  // The limit has to grow with the list. With 5000 files the first call stops at 4096, and the
  // second, allowed 8192, ends the walk at 5000.
  while (next(files, files.size() + 4096)) {
  }
  return files;
}

}  // namespace lumarex
