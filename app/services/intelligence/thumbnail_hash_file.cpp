#include "services/intelligence/thumbnail_hash_file.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "media/image/jpeg_rgb_pixels.hpp"
#include "models/intelligence/perceptual_hash.hpp"

namespace lumarex {
namespace {

// The threads one batch is hashed on, and the fewest files worth a thread.
constexpr std::size_t kHashThreads = 4;
constexpr std::size_t kFilesPerThread = 4;

// A thumbnail is small; a file far larger is not one of the cache's.
constexpr off_t kLargestThumbnail = 64 * 1024 * 1024;

// The cores this process may run on (it may be bound to fewer than the
// machine has).
std::size_t usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
  return std::max(1u, std::thread::hardware_concurrency());
}

std::optional<std::string> readRegularFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  if (st.st_size > kLargestThumbnail) {
    bytes.emplace();  // no thumbnail of the cache's: a failure for good
  } else {
    std::string data(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < data.size()) {
      const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    // A file cut short while read is read again next time.
    if (got == data.size()) bytes = std::move(data);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

ThumbnailHash hashThumbnailFile(const std::string& path) {
  try {
    const auto bytes = readRegularFile(path);
    if (!bytes) return {std::nullopt, true};
    const auto pixels = decodeJpegRgb(*bytes);
    if (!pixels) return {std::nullopt, false};
    return {differenceHash({pixels->width, pixels->height, 3, pixels->rgb}).toHex(), false};
  } catch (const std::bad_alloc&) {
    return {std::nullopt, true};
  } catch (...) {
    return {std::nullopt, false};
  }
}

std::vector<ThumbnailHash> hashThumbnailFiles(const std::vector<std::string>& paths) {
  std::vector<ThumbnailHash> out(paths.size());
  // Each file is hashed on its own, so a batch is shared out over a few
  // threads; the answers keep the order of the paths.
  const std::size_t threads =
      std::min({usableCores(), kHashThreads, (paths.size() + kFilesPerThread - 1) / kFilesPerThread});
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < paths.size(); i = next++) out[i] = hashThumbnailFile(paths[i]);
  };
  std::vector<std::thread> helpers;
  try {
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads to be had: the ones started and this one do it all.
  }
  work();
  for (auto& helper : helpers) helper.join();
  return out;
}

}  // namespace lumarex
