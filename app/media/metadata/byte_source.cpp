/*
 * Serves byte ranges to the metadata readers from memory or from an open file, with the same rules
 * at the edges for both. A file's length is taken once when it is opened, and later reads are held
 * to that length even if the file grows.
 */
#include "media/metadata/byte_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace lumarex::metadata {

std::string MemoryByteSource::read(std::int64_t offset, std::size_t count) const {
  if (offset < 0 || offset >= length()) return {};
  const auto from = static_cast<std::size_t>(offset);
  return std::string(bytes_.substr(from, std::min(count, bytes_.size() - from)));
}

std::optional<FileByteSource> FileByteSource::open(const std::filesystem::path& path) {
  // Non-blocking so that a FIFO in an album folder cannot stall the open.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return std::nullopt;
  struct stat st {};
  // The type is checked on the open descriptor, so it describes the very file that will be read,
  // even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileByteSource(std::move(fd), static_cast<std::int64_t>(st.st_size));
}

std::string FileByteSource::read(std::int64_t offset, std::size_t count) const {
  if (offset < 0 || offset >= length_) return {};
  // Capping the count before the buffer is made keeps an oversized request from allocating more
  // than the file has left.
  count = std::min<std::uint64_t>(count, static_cast<std::uint64_t>(length_ - offset));
  std::string out(count, '\0');
  std::size_t done = 0;
  while (done < count) {
    // pread takes its own offset and leaves the descriptor's position alone, so reads do not
    // depend on their order. It may return fewer bytes than asked, hence the loop.
    const ssize_t n = ::pread(fd_.get(), out.data() + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "read");
    }
    if (n == 0) break;  // the file shrank since it was opened
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return out;
}

}  // namespace lumarex::metadata
