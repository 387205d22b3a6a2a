#include "repositories/albums/album_storage_file_ops.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <system_error>

#include "core/files.hpp"
#include "core/log.hpp"
#include "engine/unique_fd.hpp"
#include "media/library/file_name_fitting.hpp"
#include "media/library/media_paths.hpp"
#include "models/media_order.hpp"
#include "repositories/albums/album_storage_errors.hpp"
#include "repositories/albums/move_journal.hpp"

namespace lumarex::storage_files {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void fail(int error, const std::string& what, const std::string& path) {
  throw std::system_error(error, std::generic_category(), what + " " + path);
}

std::string_view withoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  return path;
}

std::string parentOf(std::string_view path) {
  path = withoutTrailingSlashes(path);
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string baseOf(std::string_view path) {
  path = withoutTrailingSlashes(path);
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string join(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  return folder.ends_with('/') ? folder + std::string(name) : folder + "/" + std::string(name);
}

void flushFolder(const std::string& folder) {
  files::syncDirectory(folder);
}

void flushFile(int fd, const std::string& path) {
  if (::fsync(fd) != 0) fail(errno, "Cannot flush", path);
}

const std::string kFolderGone = "The selected folder does not exist anymore.";

}  // namespace

std::string stagingSiblingFor(std::string_view path, std::string_view marker) {
  const std::string base = baseOf(path);
  const auto dot = base.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot != 0;
  const std::string stem = hasExtension ? base.substr(0, dot) : base;
  const std::string extension = hasExtension ? base.substr(dot) : std::string();
  // A name already at the 255-byte limit would give a sibling no file system
  // takes: the base gives way, the marker and the extension stay whole.
  return join(parentOf(path), fittedFileName("." + stem, extension, marker));
}

bool isRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void copyFileFlushed(const std::string& source, const std::string& target) {
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) fail(errno, "Cannot open", source);
  struct stat info {};
  if (::fstat(in.get(), &info) != 0) fail(errno, "Cannot examine", source);
  if (S_ISDIR(info.st_mode)) fail(EISDIR, "Cannot copy", source);
  UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, info.st_mode & 07777));
  if (!out) fail(errno, "Cannot create", target);
  // An existing target keeps its old bits through O_CREAT; give it the
  // source's, as a fresh copy would have.
  if (::fchmod(out.get(), info.st_mode & 07777) != 0) fail(errno, "Cannot set the permissions of", target);
  for (;;) {
    ssize_t copied = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, 1 << 30, 0);
    if (copied == 0) break;
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
      fail(errno, "Cannot write", target);
    // No kernel copy between these files: copy through a buffer.
    char buffer[1 << 16];
    for (;;) {
      ssize_t got = ::read(in.get(), buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) fail(errno, "Cannot read", source);
      if (got == 0) break;
      files::writeAll(out.get(), std::string_view(buffer, static_cast<std::size_t>(got)), target);
    }
    break;
  }
  // The copy keeps the file's own times: an undated photo is ordered by its
  // modification time, which must not jump to the moment it was copied.
  const timespec times[2] = {info.st_atim, info.st_mtim};
  if (::futimens(out.get(), times) != 0) fail(errno, "Cannot set the times of", target);
  flushFile(out.get(), target);
  if (out.close() != 0) fail(errno, "Cannot close", target);
}

void writeFileFlushed(const std::string& target, std::string_view bytes) {
  UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!out) fail(errno, "Cannot create", target);
  files::writeAll(out.get(), bytes, target);
  flushFile(out.get(), target);
  if (out.close() != 0) fail(errno, "Cannot close", target);
}

namespace {

int renameWithoutReplacing(const std::string& from, const std::string& to);

// Writes the copy beside `destination` and puts it in place with `place`.
void copyThroughStaging(const std::string& destination, const std::optional<std::string>& source,
                        const std::optional<std::string>& bytes,
                        const std::function<void(const std::string& staging)>& place, const DiskStepHook& onStep) {
  const bool fromPath = source && !source->empty();
  if (!fromPath && !bytes) throw StorageArgumentError("Either a source path or file bytes must be provided.");
  const std::string folder = parentOf(destination);
  fs::create_directories(folder);
  const std::string staging = stagingSiblingFor(destination, ".lumarex-copy-tmp");
  try {
    if (fromPath) {
      copyFileFlushed(*source, staging);
    } else {
      writeFileFlushed(staging, *bytes);
    }
    if (onStep) onStep("staged");
    place(staging);
  } catch (...) {
    ::unlink(staging.c_str());
    throw;
  }
  // The rename is what makes the copy durable under its name: callers may
  // delete the source as soon as this answers.
  flushFolder(folder);
  if (onStep) onStep("placed");
}

}  // namespace

void copyFile(const std::string& destination, const std::optional<std::string>& source,
              const std::optional<std::string>& bytes) {
  copyThroughStaging(destination, source, bytes, [&](const std::string& staging) { moveFile(staging, destination); },
                     {});
}

void copyFileWithoutReplacing(const std::string& destination, const std::optional<std::string>& source,
                              const std::optional<std::string>& bytes, const DiskStepHook& onStep) {
  copyThroughStaging(
      destination, source, bytes,
      [&](const std::string& staging) {
        if (const int error = renameWithoutReplacing(staging, destination)) fail(error, "Cannot copy to", destination);
      },
      onStep);
}

void moveFile(const std::string& source, const std::string& destination) {
  if (::rename(source.c_str(), destination.c_str()) == 0) return;
  const int renameError = errno;
  if (!isRegularFile(destination)) fail(renameError, "Cannot move " + source + " to", destination);
  const std::string backup = stagingSiblingFor(destination, ".lumarex-replaced-tmp");
  if (::rename(destination.c_str(), backup.c_str()) != 0) fail(errno, "Cannot set aside", destination);
  if (::rename(source.c_str(), destination.c_str()) != 0) {
    const int error = errno;
    ::rename(backup.c_str(), destination.c_str());
    fail(error, "Cannot move " + source + " to", destination);
  }
  ::unlink(backup.c_str());
}

void moveFileFlushed(const std::string& source, const std::string& destination) {
  moveFile(source, destination);
  flushFolder(parentOf(destination));
}

void stageCopy(const std::string& staging, const std::string& source) {
  try {
    copyFileFlushed(source, staging);
  } catch (...) {
    ::unlink(staging.c_str());
    throw;
  }
}

namespace {

// Renames within one file system without ever replacing what is at `to`:
// renameat2 where the file system supports it, else a hard link and an
// unlink. Answers errno (0 on success).
int renameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return error;
  if (::link(from.c_str(), to.c_str()) != 0) {
    const int linkError = errno;
    if (linkError != EPERM && linkError != EOPNOTSUPP) return linkError;
    // Neither form exists on this file system (no hard links): the check
    // and the rename are as close as it allows.
    struct stat existing {};
    if (::lstat(to.c_str(), &existing) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }
  if (::unlink(from.c_str()) != 0) {
    const int unlinkError = errno;
    ::unlink(to.c_str());
    return unlinkError;
  }
  return 0;
}

struct FileIdentity {
  dev_t device;
  ino_t inode;
  off_t size;
  timespec modified;

  bool operator==(const FileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};

FileIdentity identityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) fail(errno, "Cannot examine", path);
  if (!S_ISREG(info.st_mode)) fail(EISDIR, "Cannot move", path);
  return {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

}  // namespace

void moveByCheckedCopy(const std::string& source, const std::string& destination, const DiskStepHook& onStep) {
  const auto step = [&](std::string_view name) {
    if (onStep) onStep(name);
  };
  const FileIdentity before = identityOf(source);
  struct stat sourceInfo {};
  if (::stat(source.c_str(), &sourceInfo) != 0) fail(errno, "Cannot examine", source);
  // A taken name is refused before the copy, not after it; the final rename
  // still refuses one taken meanwhile.
  struct stat present {};
  if (::lstat(destination.c_str(), &present) == 0) fail(EEXIST, "Cannot move " + source + " to", destination);
  const std::string staging = stagingSiblingFor(destination, ".lumarex-copy-tmp");
  const std::string journal = moveJournalFor(destination);
  bool journaled = false;
  try {
    copyFileFlushed(source, staging);
    step("copied");
    struct stat copied {};
    if (::stat(staging.c_str(), &copied) != 0) fail(errno, "Cannot examine", staging);
    if (copied.st_size != before.size) {
      throw std::runtime_error("The copy of " + source + " is " + std::to_string(copied.st_size) + " bytes, not " +
                               std::to_string(before.size));
    }
    if (identityOf(source) != before) throw std::runtime_error(source + " changed while it was being moved");
    // From the moment the copy is in place until the source is gone the
    // photo is in two folders; the note lets the next start finish the
    // move should this run end in between.
    writeMoveJournal(journal, source, destination, sourceInfo);
    journaled = true;
    step("journaled");
    if (const int error = renameWithoutReplacing(staging, destination))
      fail(error, "Cannot move " + source + " to", destination);
  } catch (...) {
    ::unlink(staging.c_str());
    if (journaled) ::unlink(journal.c_str());
    throw;
  }
  flushFolder(parentOf(destination));
  step("placed");
  if (::unlink(source.c_str()) != 0) {
    // The file must end up in exactly one place: the source stays, so the
    // copy goes.
    const int error = errno;
    ::unlink(destination.c_str());
    ::unlink(journal.c_str());
    fail(error, "Cannot delete", source);
  }
  // The note goes only once the source's deletion is on disk.
  flushFolder(parentOf(source));
  step("source deleted");
  ::unlink(journal.c_str());
  flushFolder(parentOf(destination));
}

void moveFileWithoutReplacing(const std::string& source, const std::string& destination, const DiskStepHook& onStep) {
  const int error = renameWithoutReplacing(source, destination);
  if (error == 0) {
    flushFolder(parentOf(destination));
    return;
  }
  if (error != EXDEV) fail(error, "Cannot move " + source + " to", destination);
  moveByCheckedCopy(source, destination, onStep);
}

namespace {

struct TreeEntry {
  std::string relative;
  fs::file_type type;
};

// Every entry below `folder`, links not followed; a listing error throws.
std::vector<TreeEntry> listTree(const std::string& folder) {
  std::vector<TreeEntry> entries;
  const fs::path root(folder);
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    entries.push_back({it->path().lexically_relative(root).string(), it->symlink_status().type()});
  }
  return entries;
}

std::string canonicalFolder(const std::string& path) {
  return fs::weakly_canonical(fs::absolute(path)).lexically_normal().string();
}

}  // namespace

void copyDirectory(const std::string& source, const std::string& destination) {
  if (!isDirectory(source)) throw StorageStateError(kFolderGone);
  const std::string resolvedSource = canonicalFolder(source);
  std::string target = destination;
  const std::string parent = parentOf(destination);
  if (isDirectory(parent)) target = join(fs::canonical(parent).string(), baseOf(destination));
  target = normalizePath(absolutePath(target));
  if (target == resolvedSource ||
      target.starts_with(resolvedSource.ends_with('/') ? resolvedSource : resolvedSource + "/")) {
    throw StorageArgumentError("is inside the folder being copied", "destinationPath", destination);
  }
  const auto entries = listTree(source);
  fs::create_directories(destination);
  std::vector<std::string> folders{destination};
  for (const auto& entry : entries) {
    const std::string to = join(destination, entry.relative);
    if (entry.type == fs::file_type::directory) {
      fs::create_directories(to);
      folders.push_back(to);
    } else if (entry.type == fs::file_type::regular) {
      fs::create_directories(parentOf(to));
      copyFileFlushed(join(source, entry.relative), to);
    }
  }
  // Each file was flushed as it was written; the folders' entries go now,
  // deepest first, so a caller that deletes the source next deletes it only
  // once the whole copy is on disk.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) flushFolder(*it);
  flushFolder(parentOf(destination));
}

TreeTally tallyTree(const std::string& folder) {
  TreeTally tally;
  for (const auto& entry : listTree(folder)) {
    if (entry.type != fs::file_type::regular) continue;
    ++tally.files;
    tally.bytes += fs::file_size(join(folder, entry.relative));
  }
  return tally;
}

namespace {

int renameFolderWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return error;
  // No such rename on this file system: the check and the rename are as
  // close as it allows.
  struct stat existing {};
  if (::lstat(to.c_str(), &existing) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

void moveDirectory(const std::string& source, const std::string& destination) {
  if (!isDirectory(source)) throw StorageStateError(kFolderGone);
  fs::create_directories(parentOf(destination));
  // A folder that appeared at the destination meanwhile, even an empty one
  // that plain rename(2) would replace, is never taken over.
  const int renameError = renameFolderWithoutReplacing(source, destination);
  if (renameError == 0) return;
  if (renameError != EXDEV) fail(renameError, "Cannot move " + source + " to", destination);
  struct stat present {};
  if (::lstat(destination.c_str(), &present) == 0) fail(EEXIST, "Cannot move " + source + " to", destination);
  try {
    copyDirectory(source, destination);
    // Only a copy that holds what the source holds may stand in for it.
    if (tallyTree(source) != tallyTree(destination)) {
      throw std::runtime_error("The copy of " + source + " at " + destination + " is not complete");
    }
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(destination, ignored);
    throw;
  }
  std::error_code error;
  fs::remove_all(source, error);
  if (error) {
    // The album now lives at the destination, complete and flushed; failing
    // here would leave callers holding a half-deleted folder as the album.
    log::warning("Moved " + source + " to " + destination + " but could not delete everything left at " + source +
                 ": " + error.message());
  }
}

bool deleteDirectoryIfEmpty(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT) return true;
  return ::rmdir(path.c_str()) == 0;
}

std::vector<std::string> listDirectories(const std::string& folder) {
  std::vector<std::string> folders;
  if (!isDirectory(folder)) return folders;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.symlink_status().type() == fs::file_type::directory)
      folders.push_back(normalizePath(entry.path().string()));
  }
  std::ranges::sort(folders, [](const std::string& a, const std::string& b) { return comparePathCodes(a, b) < 0; });
  return folders;
}

}  // namespace lumarex::storage_files
