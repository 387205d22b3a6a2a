#include "storage/box_store/box_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <system_error>

#include "core/files.hpp"
#include "core/log.hpp"
#include "storage/box_store/box_codec.hpp"
#include "storage/box_store/box_errors.hpp"
#include "storage/box_store/box_store.hpp"
#include "storage/box_store/file_lock.hpp"

namespace lumarex {
namespace {

std::atomic<int (*)(int, off_t)> truncateReplacement{nullptr};

int truncateFile(int fd, off_t length) {
  if (auto* replacement = truncateReplacement.load()) return replacement(fd, length);
  return ::ftruncate(fd, length);
}

[[noreturn]] void fail(int err, const std::string& what, const std::filesystem::path& path) {
  throw std::system_error(err, std::generic_category(), what + " " + path.string());
}

std::string quotedName(const std::string& name) {
  return "\"" + name + "\"";
}

std::uint32_t readU32(std::string_view bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
  return v;
}

void writeAllAt(int fd, std::string_view bytes, std::uint64_t offset, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, "cannot write", path);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
}

// Reads up to `size` bytes at `offset`; fewer only at the end of the file.
std::size_t readAt(int fd, char* into, std::size_t size, std::uint64_t offset, const std::filesystem::path& path) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, into + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, "cannot read", path);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool pathExists(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return true;
  if (errno != ENOENT) fail(errno, "cannot look at", path);
  return false;
}

[[noreturn]] void notABoxFile(const std::string& name, const std::filesystem::path& path, const std::string& why) {
  throw BoxFileError("box " + quotedName(name) + " cannot use " + path.string() + ": " + why);
}

// Opens one of the box's own files: never through a symbolic link (whose
// target could be any file of the user's), never waiting on a pipe, and only
// when it is a regular file.
int openOwnFile(const std::filesystem::path& path, int flags, const std::string& name) {
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int err = errno;
    if (err == ELOOP) notABoxFile(name, path, "it is a symbolic link");
    if (err == EISDIR) notABoxFile(name, path, "it is a folder");
    if (err == ENXIO) notABoxFile(name, path, "it is not a regular file");
    fail(err, "cannot open", path);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    fail(err, "cannot look at", path);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    notABoxFile(name, path, "it is not a regular file");
  }
  return fd;
}

// Whether a file that the open may rename into place is there; anything but
// a regular file is refused, never moved.
bool regularFileThere(const std::filesystem::path& path, const std::string& name) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return false;
    fail(errno, "cannot look at", path);
  }
  if (!S_ISREG(st.st_mode)) notABoxFile(name, path, "it is not a regular file");
  return true;
}

std::string utcStamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

// Keeps the bytes a repair is about to cut in a file of their own beside the
// data file, so that one damaged frame never silently costs every later one.
std::filesystem::path keepDamagedTail(const BoxFile& file, std::string_view tail) {
  const std::string base = file.dataPath.filename().string() + BoxStore::kDamagedInfix + utcStamp();
  std::filesystem::path kept = file.directory / base;
  for (int n = 2; pathExists(kept); ++n) kept = file.directory / (base + "-" + std::to_string(n));
  files::writeAtomically(kept, tail, 0600);
  return kept;
}

// Takes the box's lock file. Only "would block" means another process has
// the box; a file system without lock support lets the box open, with a note.
int takeLock(const std::filesystem::path& path, const std::string& name) {
  const int fd = openOwnFile(path, O_WRONLY | O_CREAT, name);
  const int err = lockExclusiveNow(fd);
  if (err == EWOULDBLOCK) {
    ::close(fd);
    throw BoxLockedError("box " + quotedName(name) + " is in use by another process");
  }
  if (err != 0) {
    log::warning("Cannot lock box " + quotedName(name) +
                 ", opening it unlocked: " + std::generic_category().message(err));
  }
  return fd;
}

}  // namespace

void setBoxTruncateForTesting(int (*truncate)(int fd, off_t length)) {
  truncateReplacement.store(truncate);
}

BoxFile::~BoxFile() {
  if (dataFd >= 0) ::close(dataFd);
  if (lockFd >= 0) ::close(lockFd);
}

void BoxFile::append(std::string_view bytes) {
  if (broken) throw BoxBrokenError("box " + quotedName(name) + " cannot be changed after an earlier write failure");
  try {
    writeAllAt(dataFd, bytes, end, dataPath);
  } catch (...) {
    // Drop whatever part of the frames reached the file.
    int rc;
    do {
      rc = truncateFile(dataFd, static_cast<off_t>(end));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      broken = true;
      log::warning("Box " + quotedName(name) +
                   " could not be cut back after a failed write: " + std::generic_category().message(errno));
    }
    throw;
  }
  end += bytes.size();
}

void BoxFile::truncateToEmpty() {
  if (broken) throw BoxBrokenError("box " + quotedName(name) + " cannot be changed after an earlier write failure");
  int rc;
  do {
    rc = ::ftruncate(dataFd, 0);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) fail(errno, "cannot clear", dataPath);
  end = 0;
}

void BoxFile::compact(const std::vector<std::pair<std::uint64_t, std::uint32_t>>& frames) {
  if (broken) throw BoxBrokenError("box " + quotedName(name) + " cannot be changed after an earlier write failure");
  // Whatever is in the compaction file's place goes first; a link there is
  // removed, never written through.
  if (::unlink(compactionPath.c_str()) != 0 && errno != ENOENT) fail(errno, "cannot remove", compactionPath);
  int out = openOwnFile(compactionPath, O_WRONLY | O_CREAT | O_EXCL, name);
  std::uint64_t total = 0;
  try {
    constexpr std::size_t kBlock = 1 << 20;
    std::string buffer;
    buffer.reserve(kBlock * 2);
    std::size_t i = 0;
    while (i < frames.size()) {
      // Neighbouring frames are read as one range.
      std::uint64_t start = frames[i].first;
      std::uint64_t stop = start + frames[i].second;
      ++i;
      while (i < frames.size() && frames[i].first == stop && stop - start < kBlock) {
        stop += frames[i].second;
        ++i;
      }
      const auto size = static_cast<std::size_t>(stop - start);
      const auto at = buffer.size();
      buffer.resize(at + size);
      if (readAt(dataFd, buffer.data() + at, size, start, dataPath) != size)
        throw BoxError("box " + quotedName(name) + " could not be compacted: the file ended early");
      total += size;
      if (buffer.size() >= kBlock) {
        files::writeAll(out, buffer, compactionPath);
        buffer.clear();
      }
    }
    files::writeAll(out, buffer, compactionPath);
    // The copy must be on disk before it replaces the data file, or a power
    // cut could leave an empty box.
    if (::fsync(out) != 0) fail(errno, "cannot flush", compactionPath);
    const int closed = ::close(out);
    out = -1;
    if (closed != 0) fail(errno, "cannot close", compactionPath);
    if (::rename(compactionPath.c_str(), dataPath.c_str()) != 0) fail(errno, "cannot rename onto", dataPath);
  } catch (...) {
    if (out >= 0) ::close(out);
    ::unlink(compactionPath.c_str());
    throw;
  }
  try {
    files::syncDirectory(directory);
  } catch (const std::exception& e) {
    log::warning(std::string("Box ") + quotedName(name) +
                 " compacted but its folder could not be flushed: " + e.what());
  }
  int fresh = -1;
  try {
    fresh = openOwnFile(dataPath, O_RDWR, name);
  } catch (...) {
    broken = true;
    throw;
  }
  ::close(dataFd);
  dataFd = fresh;
  end = total;
}

LoadedBox loadBox(const std::filesystem::path& directory, const std::string& name) {
  auto file = std::make_unique<BoxFile>();
  file->name = name;
  file->directory = directory;
  file->dataPath = directory / (name + BoxStore::kDataExtension);
  file->compactionPath = directory / (name + BoxStore::kCompactionExtension);
  file->lockPath = directory / (name + BoxStore::kLockExtension);

  files::ensurePrivateDirectory(directory);
  // The lock comes first, so that a process that may not have the box
  // touches none of its files.
  file->lockFd = takeLock(file->lockPath, name);

  if (pathExists(file->dataPath)) {
    if (::unlink(file->compactionPath.c_str()) != 0 && errno != ENOENT)
      fail(errno, "cannot remove", file->compactionPath);
  } else if (regularFileThere(file->compactionPath, name)) {
    log::message("Restoring the compacted file of box " + quotedName(name));
    if (::rename(file->compactionPath.c_str(), file->dataPath.c_str()) != 0)
      fail(errno, "cannot restore", file->dataPath);
    files::syncDirectory(directory);
  } else {
    files::ensurePrivateFile(file->dataPath);
  }

  file->dataFd = openOwnFile(file->dataPath, O_RDWR, name);
  struct stat st {};
  if (::fstat(file->dataFd, &st) != 0) fail(errno, "cannot look at", file->dataPath);
  if (static_cast<std::uint64_t>(st.st_size) > BoxStore::kMaxFileBytes)
    notABoxFile(name, file->dataPath,
                "it holds " + std::to_string(st.st_size) + " bytes, more than a box may hold (" +
                    std::to_string(BoxStore::kMaxFileBytes) + ")");
  // One read into one buffer, which the entries then point into.
  auto buffer = std::make_shared<FrameBlock>(static_cast<std::size_t>(st.st_size));
  buffer->shrink(readAt(file->dataFd, buffer->data(), buffer->size(), 0, file->dataPath));

  LoadedBox loaded;
  const std::string_view all = buffer->view();
  BoxIndex::Entries frames;
  // Most entries are a few hundred bytes; a first guess saves regrowing.
  frames.reserve(all.size() / 256 + 16);
  std::size_t pos = 0;
  while (pos < all.size()) {
    const std::size_t left = all.size() - pos;
    bool damaged = left < 4;
    std::uint32_t length = 0;
    if (!damaged) {
      length = readU32(all, pos);
      damaged = length < boxcodec::kFrameOverhead || length - 4 > left - 4;
    }
    if (!damaged) {
      const auto body = all.substr(pos, length - 4);
      damaged = boxcodec::crc32(body) != readU32(all, pos + length - 4);
    }
    if (damaged) {
      // Without a kept copy the tail stays, and the box does not open.
      const auto kept = keepDamagedTail(*file, all.substr(pos));
      log::warning("Repairing box " + quotedName(name) + ": dropping " + std::to_string(left) +
                   " damaged bytes from offset " + std::to_string(pos) + ", kept in " + kept.string());
      int rc;
      do {
        rc = ::ftruncate(file->dataFd, static_cast<off_t>(pos));
      } while (rc != 0 && errno == EINTR);
      if (rc != 0) fail(errno, "cannot repair", file->dataPath);
      loaded.repairedAt = pos;
      break;
    }
    const auto frame = all.substr(pos, length);
    try {
      boxcodec::checkFrame(frame);
    } catch (const BoxFormatError& e) {
      throw BoxFormatError("box " + quotedName(name) + " cannot be read at offset " + std::to_string(pos) + ": " +
                           e.what());
    }
    if (boxcodec::isDeletionFrame(frame)) {
      frames.push_back(BoxIndex::deletion(frame, pos));
    } else {
      frames.emplace_back(frame, pos);
    }
    pos += length;
  }
  loaded.index = BoxIndex::fromFrames(std::move(frames), loaded.superseded);
  loaded.bytes = std::move(buffer);
  file->end = pos;
  loaded.file = std::move(file);
  return loaded;
}

}  // namespace lumarex
