#include "core/own_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

#include "engine/unique_fd.hpp"

namespace lumarex {
namespace {

std::string message(int error) {
  return std::generic_category().message(error);
}

[[noreturn]] void refuseOpen(int error, const std::filesystem::path& file) {
  switch (error) {
    case ENOENT:
      throw OwnFileMissing(file.string() + " does not exist", file);
    case ELOOP:   // the last step is a link
    case ENXIO:   // a FIFO without a reader (opened for writing) or a socket
    case EISDIR:  // a folder opened for writing
    case ENODEV:
    case ETXTBSY:
      throw OwnFileNotRegular(file.string() + " is not a regular file (" + message(error) + ")", file);
    default:
      throw OwnFileUnreadable("cannot open " + file.string() + ": " + message(error), file, error);
  }
}

// O_NOFOLLOW: a link in our folder is never followed out of it. O_NONBLOCK:
// opening a FIFO does not wait for its other end. The descriptor is then
// checked to be a regular file before anything is read from or written to it.
int openRegular(const std::filesystem::path& file, int flags, mode_t mode, struct stat& st) {
  UniqueFd fd(::open(file.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
  if (fd.get() < 0) refuseOpen(errno, file);
  if (::fstat(fd.get(), &st) != 0) {
    const int error = errno;
    throw OwnFileUnreadable("cannot look at " + file.string() + ": " + message(error), file, error);
  }
  if (!S_ISREG(st.st_mode)) throw OwnFileNotRegular(file.string() + " is not a regular file", file);
  return fd.release();
}

[[noreturn]] void refuseSize(const std::filesystem::path& file, std::size_t maxBytes) {
  throw OwnFileTooLarge(file.string() + " is larger than " + std::to_string(maxBytes) + " bytes", file);
}

}  // namespace

std::size_t ownFileMaxBytes(OwnFileKind kind) {
  switch (kind) {
    case OwnFileKind::preferences:
      return 4u << 20;
    case OwnFileKind::sessionToken:
      return 64u << 10;
  }
  return 0;
}

std::string readOwnFile(const std::filesystem::path& file, std::size_t maxBytes) {
  struct stat st {};
  UniqueFd fd(openRegular(file, O_RDONLY, 0, st));
  if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > maxBytes) refuseSize(file, maxBytes);
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      throw OwnFileUnreadable("cannot read " + file.string() + ": " + message(error), file, error);
    }
    if (n == 0) break;
    // The file may have grown since it was looked at.
    if (out.size() + static_cast<std::size_t>(n) > maxBytes) refuseSize(file, maxBytes);
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

std::string readOwnFile(const std::filesystem::path& file, OwnFileKind kind) {
  return readOwnFile(file, ownFileMaxBytes(kind));
}

std::optional<std::string> readOwnFileIfPresent(const std::filesystem::path& file, OwnFileKind kind) {
  try {
    return readOwnFile(file, kind);
  } catch (const OwnFileMissing&) {
    return std::nullopt;
  }
}

int openOwnFileForWriting(const std::filesystem::path& file, int flags, mode_t mode) {
  struct stat st {};
  return openRegular(file, flags, mode, st);
}

}  // namespace lumarex
