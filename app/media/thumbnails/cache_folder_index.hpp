#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The cache folder's file names by source, so that the sweep for one source
// that runs with every thumbnail made looks at that source's few names
// instead of reading a folder of thousands. Read from the folder on first
// use; after that the cache reports what its jobs commit and what its trims
// delete. A file that appears behind its back (another cache over the same
// folder) is only swept by the trim, and a name whose file went costs one
// failed stat. Thread-safe: jobs sweep from several workers.
namespace lumarex {

class CacheFolderIndex {
 public:
  using Keep = std::function<bool(std::string_view fileName)>;

  explicit CacheFolderIndex(std::filesystem::path directory);
  CacheFolderIndex(const CacheFolderIndex&) = delete;
  CacheFolderIndex& operator=(const CacheFolderIndex&) = delete;

  const std::filesystem::path& directory() const noexcept { return directory_; }

  // Deletes the regular files of `sourceHash` (names beginning with it and
  // "_") that `keep` refuses; links are not followed.
  void deleteUnless(std::string_view sourceHash, const Keep& keep);
  void added(std::string_view fileName);
  void removed(std::string_view fileName);
  // Reads the folder again on next use (after it was cleared or replaced).
  void reset();

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };
  void loadLocked();

  std::filesystem::path directory_;
  std::mutex mutex_;
  bool loaded_ = false;
  std::unordered_map<std::string, std::vector<std::string>, TextHash, std::equal_to<>> bySource_;
};

}  // namespace lumarex
