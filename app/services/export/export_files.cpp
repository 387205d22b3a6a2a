#include "services/export/export_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "core/async.hpp"
#include "core/files.hpp"
#include "engine/unique_fd.hpp"
#include "services/export/export_naming.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(int err, const std::string& what, const std::string& path) {
  throw std::system_error(err, std::generic_category(), what + " " + path);
}

// The source, opened and measured; fails before any target is touched.
struct Source {
  UniqueFd fd;
  off_t length;
};

Source openSource(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) fail(errno, "cannot open", path);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) fail(errno, "cannot read the length of", path);
  if (!S_ISREG(st.st_mode)) fail(EINVAL, "not a file:", path);
  return {std::move(fd), st.st_size};
}

// Streams the rest of `in` into `out` in the kernel where it can, through a
// small buffer where it cannot; never the whole file in memory.
void copyContents(int in, int out, const std::string& target) {
  bool kernelCopy = true;
  char buffer[1 << 16];
  for (;;) {
    if (kernelCopy) {
      ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
      if (n > 0) continue;
      if (n == 0) return;
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
        fail(errno, "cannot write", target);
      }
      kernelCopy = false;
    }
    ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(errno, "cannot read the source of", target);
    }
    if (got == 0) return;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        fail(errno, "cannot write", target);
      }
      done += put;
    }
  }
}

// Writes the source to target + ".lumarex-part", flushes it and renames it
// to the target. On failure only the part file is removed.
void copyThroughPartFile(Source& source, const std::string& target) {
  const std::string part = target + std::string(kExportPartSuffix);
  try {
    // A part file left from an earlier attempt is replaced; whatever is at
    // that name is never written through.
    if (::unlink(part.c_str()) != 0 && errno != ENOENT) fail(errno, "cannot replace", part);
    UniqueFd out(::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (out.get() < 0) fail(errno, "cannot create", part);
    copyContents(source.fd.get(), out.get(), part);
    if (::fsync(out.get()) != 0) fail(errno, "cannot flush", part);
    if (out.close() != 0) fail(errno, "cannot close", part);
    if (::rename(part.c_str(), target.c_str()) != 0) fail(errno, "cannot rename into place", target);
  } catch (...) {
    ::unlink(part.c_str());
    throw;
  }
  try {
    files::syncDirectory(fs::path(target).parent_path());
  } catch (const std::system_error&) {
    // The copy is complete and in place; a folder that cannot be flushed
    // does not make it a failure.
  }
}

// Whether the regular file at `path` holds exactly the source's bytes. A file
// of the same length is often an older, different picture (cameras restart
// their numbering), so the length alone never decides. Reads with offsets so
// the source's position stays at its start for the copy.
bool holdsSameContent(const Source& source, const std::string& path) {
  UniqueFd other(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (other.get() < 0) fail(errno, "cannot open", path);
  constexpr std::size_t kChunk = 1 << 16;
  auto mine = std::make_unique<char[]>(kChunk);
  auto theirs = std::make_unique<char[]>(kChunk);
  auto readAt = [](int fd, char* into, std::size_t size, off_t offset, const std::string& what) {
    std::size_t got = 0;
    while (got < size) {
      ssize_t n = ::pread(fd, into + got, size - got, offset + static_cast<off_t>(got));
      if (n < 0) {
        if (errno == EINTR) continue;
        fail(errno, "cannot read", what);
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return got;
  };
  for (off_t offset = 0;;) {
    std::size_t a = readAt(source.fd.get(), mine.get(), kChunk, offset, "the source of " + path);
    std::size_t b = readAt(other.get(), theirs.get(), kChunk, offset, path);
    if (a != b || std::memcmp(mine.get(), theirs.get(), a) != 0) return false;
    if (a < kChunk) return true;
    offset += static_cast<off_t>(a);
  }
}

}  // namespace

bool copyExportFileSafely(const std::string& from, const std::string& to) {
  auto source = openSource(from);
  std::string candidate = to;
  for (int n = 2;; ++n) {
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) != 0) {
      if (errno == ENOENT) break;
      fail(errno, "cannot look at", candidate);
    }
    if (S_ISREG(st.st_mode) && st.st_size == source.length && holdsSameContent(source, candidate)) return false;
    candidate = numberedExportPath(to, n);
  }
  auto folder = fs::path(candidate).parent_path();
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) fail(error.value(), "cannot create the folder", folder.string());
  copyThroughPartFile(source, candidate);
  return true;
}

bool copyExportFileUnder(const std::string& root, const std::string& from, const std::string& to) {
  if (!exportPathStaysUnder(root, to)) fail(EACCES, "outside the export folder:", to);
  return copyExportFileSafely(from, to);
}

void copyExportFileDirectly(const std::string& source, const std::string& target) {
  auto opened = openSource(source);
  copyThroughPartFile(opened, target);
}

Task<bool> writePlatformExportFile(std::string from, std::string to) {
  auto job = [from = std::move(from), to = std::move(to)] { return copyExportFileSafely(from, to); };
  bool written = co_await onWorker(Lane::io, std::move(job));
  co_return written;
}

Task<bool> writeExportFileUnder(std::string root, std::string from, std::string to) {
  auto job = [root = std::move(root), from = std::move(from), to = std::move(to)] {
    return copyExportFileUnder(root, from, to);
  };
  bool written = co_await onWorker(Lane::io, std::move(job));
  co_return written;
}

Task<void> writePlatformExportFileDirect(std::string source, std::string target) {
  auto job = [source = std::move(source), target = std::move(target)] { copyExportFileDirectly(source, target); };
  co_await onWorker(Lane::io, std::move(job));
}

}  // namespace lumarex
