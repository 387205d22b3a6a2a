#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/local_time.hpp"
#include "core/task.hpp"

// What the library asks the file system about one file: its version, its
// real path, and a key that is the same however its folder was reached.
// None of these throws for a path that does not exist or cannot be read.
namespace lumarex {

// The version of a file as the library compares it.
struct LocalFileVersion {
  localtime::Moment modifiedAt{};
  std::int64_t sizeBytes = 0;

  bool operator==(const LocalFileVersion&) const = default;
};

// The modification time and size of what is at the path (links followed);
// none when nothing is there or it cannot be examined. Blocks: call it on a
// worker, or use readLocalFileVersion.
std::optional<LocalFileVersion> platformReadLocalFileVersion(const std::string& path);

// platformReadLocalFileVersion on the I/O lane.
Task<std::optional<LocalFileVersion>> readLocalFileVersion(std::string path);

// The absolute path with every symbolic link resolved; none for an empty
// path, a missing file, a dangling link or a folder that cannot be searched.
// Blocks; resolveRealPath runs it on the I/O lane.
std::optional<std::string> resolveRealPathNow(const std::string& path);
Task<std::optional<std::string>> resolveRealPath(std::string path);

// Folders with their symbolic links resolved, remembered so that gathering
// the files of an album resolves each folder once. Bounded: the lookup that
// would add a 4,096th folder empties it first. A folder that could not be
// resolved is remembered unresolved too, until the next emptying. Safe to
// use from any thread.
class FolderResolutionCache {
 public:
  static constexpr std::size_t kCapacity = 4095;

  // The resolved form of a normalised absolute folder path.
  std::string resolve(const std::string& folder);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::string> folders_;
};

// A key that is the same for two paths naming one file through different
// spellings of its folder or through a linked folder: the resolved folder
// joined with the unchanged file name (a file that is itself a link keeps
// its own name). Relative paths are taken from the current folder. May block
// on the file system the first time a folder is seen.
std::string localFileIdentityKey(std::string_view path, FolderResolutionCache& folders);

}  // namespace lumarex

template <>
struct std::hash<lumarex::LocalFileVersion> {
  std::size_t operator()(const lumarex::LocalFileVersion& v) const noexcept {
    std::size_t h = std::hash<std::int64_t>{}(v.modifiedAt.time_since_epoch().count());
    return h ^ (std::hash<std::int64_t>{}(v.sizeBytes) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};
