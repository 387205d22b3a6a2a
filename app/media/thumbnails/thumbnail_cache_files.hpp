#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The cache directory's files: usable files, part files and their commit,
// outdated variants, the trim with its budgets, and the status figures.
// Blocking: run on a worker.
namespace lumarex {

class CacheFolderIndex;

struct CacheBudget {
  std::size_t files = 0;
  std::uint64_t bytes = 0;
};

inline constexpr CacheBudget kThumbnailBudget{6000, 320ull << 20};
inline constexpr CacheBudget kDisplayProxyBudget{60, 160ull << 20};
inline constexpr std::chrono::seconds kCacheExpiry{30 * 24 * 3600};
inline constexpr std::chrono::microseconds kLeftoverPartAge{3'600'000'000};

// A regular file of more than 0 bytes. A file of 0 bytes (an interrupted
// write) is deleted.
bool isUsableCacheFile(const std::filesystem::path& path);
// Sets the modification time to now, the cache's only recency; errors are
// ignored.
void markUsed(const std::filesystem::path& path);
void deleteQuietly(const std::filesystem::path& path);
// Renames a regular, non-empty part file onto `target` (mode 0600).
bool commitCachePart(const std::filesystem::path& part, const std::filesystem::path& target);

// Every file of `sourceHash` that is not of `sourceVersionPrefix`. Both
// sweeps look only at the source's names when given the folder's index.
void deleteObsoleteSourceVariants(const std::filesystem::path& directory, std::string_view sourceHash,
                                  std::string_view sourceVersionPrefix, CacheFolderIndex* index = nullptr);
// What a new thumbnail makes obsolete, in one walk of the folder (it can
// hold thousands of files): the files of other versions of the source, and
// of this version every file but the new thumbnail, the display proxy and
// part files.
void deleteObsoleteThumbnailVariants(const std::filesystem::path& directory, std::string_view sourceHash,
                                     std::string_view sourceVersionPrefix, std::string_view thumbnailVariantPrefix,
                                     CacheFolderIndex* index = nullptr);

struct CachedThumbnailEntry {
  std::filesystem::path path;
  std::int64_t modifiedMicros = 0;
  std::uint64_t sizeBytes = 0;
};

// Deletes the oldest entries until both limits hold; an entry whose file
// cannot be deleted still counts as gone. Answers the paths really deleted.
std::vector<std::filesystem::path> enforceBudget(std::vector<CachedThumbnailEntry> entries, CacheBudget budget);

// Leftover part files older than an hour, then files at or past the expiry,
// then the thumbnail and display-proxy budgets. Answers the paths deleted;
// a listing that fails ends the trim quietly.
std::vector<std::filesystem::path> trimCacheDirectory(const std::filesystem::path& directory,
                                                      std::chrono::system_clock::time_point now);

struct LocalImageThumbnailCacheStatus {
  std::uint64_t totalBytes = 0;
  std::size_t fileCount = 0;
  bool operator==(const LocalImageThumbnailCacheStatus&) const = default;
};

// Every regular file directly in the directory; a missing directory is
// empty. Listing errors are thrown.
LocalImageThumbnailCacheStatus cacheDirectoryStatus(const std::filesystem::path& directory);

}  // namespace lumarex
