#pragma once

#include <optional>
#include <string>
#include <vector>

// The difference hash of a thumbnail JPEG on disk. Kept apart from the hash
// sources, which reach the thumbnail cache, because `lumarex-worker` runs it
// and must link no image library but libjpeg.
namespace lumarex {

// The hash of one thumbnail file, or why there is none.
struct ThumbnailHash {
  // 16 hex digits; none when the file has no hash.
  std::optional<std::string> hex;
  // The file was missing or unreadable: it may be there later. Without
  // `hex` and not transient, its bytes are not a JPEG: a failure for good.
  bool transient = false;
  bool operator==(const ThumbnailHash&) const = default;
};

// Opens the file without blocking (a FIFO or a device is unreadable) and
// reads it whole. Never throws.
ThumbnailHash hashThumbnailFile(const std::string& path);
// `hashThumbnailFile` over `paths`, answers in order; the files are shared
// out over up to four threads.
std::vector<ThumbnailHash> hashThumbnailFiles(const std::vector<std::string>& paths);

}  // namespace lumarex
