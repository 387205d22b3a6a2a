/*
 * Reads one file whole, or says in a status why it could not. It opens the path first and then
 * inspects the open descriptor, so the checks and the reading concern the same file even if the
 * path is replaced meanwhile. The size limit is applied twice, to the reported size and to the
 * bytes as they arrive.
 */
#include "runner/own_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "engine/unique_fd.hpp"

namespace lumarex::runner {
namespace {

OwnFileRead status(OwnFileStatus status, int error = 0) {
  return {status, {}, error};
}

}  // namespace

OwnFileRead read_own_file(const char* path, std::size_t maxBytes) {
  UniqueFd fd(::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    if (error == ENOENT) return status(OwnFileStatus::missing);
    // ELOOP is what O_NOFOLLOW gives when the last step is a link, and ENXIO is what a socket
    // gives.
    if (error == ELOOP || error == ENXIO || error == ENODEV) return status(OwnFileStatus::notRegular, error);
    return status(OwnFileStatus::unreadable, error);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return status(OwnFileStatus::unreadable, errno);
  if (!S_ISREG(st.st_mode)) return status(OwnFileStatus::notRegular);
  // A negative size is ruled out before the cast, which would turn it into a huge number.
  if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > maxBytes) return status(OwnFileStatus::tooLarge);
  OwnFileRead out{OwnFileStatus::read, {}, 0};
  out.bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return status(OwnFileStatus::unreadable, errno);
    }
    // A file that shrank since the size check just ends earlier here, which is no error.
    if (n == 0) break;
    // The file may have grown since it was looked at.
    if (out.bytes.size() + static_cast<std::size_t>(n) > maxBytes) return status(OwnFileStatus::tooLarge);
    out.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

const char* own_file_status_text(OwnFileStatus status) {
  switch (status) {
    case OwnFileStatus::read:
      return "read";
    case OwnFileStatus::missing:
      return "missing";
    case OwnFileStatus::notRegular:
      return "not a regular file";
    case OwnFileStatus::tooLarge:
      return "too large";
    case OwnFileStatus::unreadable:
      return "cannot be read";
  }
  // Reached only by a value outside the enum.
  return "cannot be read";
}

}  // namespace lumarex::runner
