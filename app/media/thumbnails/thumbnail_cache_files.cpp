/*
 * Looks after the files of the thumbnail cache directory: checks and commits single files, sweeps
 * out what a source no longer needs, and trims the directory by age and size. A finished part
 * reaches its final name by a rename, and the sweeps and the trim recognise parts by name and
 * treat them apart. Modification time doubles as time of last use, so marking a file as used is
 * what keeps it from being trimmed early. Most file system failures are passed over: a file that
 * can't be examined is skipped.
 */
#include "media/thumbnails/thumbnail_cache_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <system_error>

#include "media/thumbnails/cache_folder_index.hpp"
#include "media/thumbnails/cached_image_descriptor.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

// Fractions of a microsecond are dropped: 5 s and 1,999 ns give 5,000,001.
std::int64_t micros(const struct timespec& t) {
  return std::int64_t(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

// Regular files directly in the directory, not following links.
template <typename Visit>
void forEachRegularFile(const fs::path& directory, Visit visit) {
  // Throws filesystem_error when the directory can't be opened; trimCacheDirectory turns that into
  // an empty answer.
  for (const auto& entry : fs::directory_iterator(directory)) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    visit(entry.path(), info);
  }
}

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

// Names are checked before anything is looked at on disk: a sweep for one
// source reads the directory's names and stats only the few that match.
// It runs for every thumbnail made, over a folder that holds the whole
// library's thumbnails, so the names are looked at where readdir leaves
// them rather than copied into paths.
template <typename Keep>
void deleteUnless(const fs::path& directory, Keep keep) {
  const std::unique_ptr<DIR, DirectoryCloser> listing(::opendir(directory.c_str()));
  if (!listing) return;
  const int fd = ::dirfd(listing.get());
  while (const dirent* entry = ::readdir(listing.get())) {
    // The view points into readdir's own entry, so it must not be kept past the next turn of the
    // loop.
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || keep(name)) continue;
    struct stat info {};
    if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    ::unlinkat(fd, entry->d_name, 0);
  }
}

// With an index over the same folder only the source's own names are
// looked at; without one the whole folder is read.
template <typename Keep>
void deleteUnlessOfSource(const fs::path& directory, CacheFolderIndex* index, std::string_view sourceHash, Keep keep) {
  // The underscore ends the hash, so a sweep for "ab" leaves "abc_1.jpg" alone.
  const std::string ofSource = std::string(sourceHash) + "_";
  const auto keepName = [&](std::string_view name) { return !name.starts_with(ofSource) || keep(name); };
  // Paths are compared as written, not resolved: another spelling of the same folder takes the
  // full read.
  if (index && index->directory() == directory) {
    index->deleteUnless(sourceHash, keepName);
  } else {
    deleteUnless(directory, keepName);
  }
}

}  // namespace

// An empty file is deleted as well as refused, so it can't be taken for a thumbnail later. Links
// are followed here, unlike in the sweeps.
bool isUsableCacheFile(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (info.st_size > 0) return true;
  deleteQuietly(path);
  return false;
}

// Null times set both access and modification time to now, which moves the file to the end of
// enforceBudget's oldest-first order.
void markUsed(const fs::path& path) {
  ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
}

void deleteQuietly(const fs::path& path) {
  ::unlink(path.c_str());
}

bool commitCachePart(const fs::path& part, const fs::path& target) {
  struct stat info {};
  // Nothing is renamed unless the part is a regular, non-empty file; a link is refused. A refused
  // part stays where it is.
  if (::lstat(part.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return false;
  ::chmod(part.c_str(), 0600);
  // The rename replaces an existing target in one step, so a reader sees the old file or the new
  // one, not half of either. Both paths must be on one file system.
  return ::rename(part.c_str(), target.c_str()) == 0;
}

void deleteObsoleteSourceVariants(const fs::path& directory, std::string_view sourceHash,
                                  std::string_view sourceVersionPrefix, CacheFolderIndex* index) {
  const std::string ofVersion = std::string(sourceVersionPrefix) + "_";
  deleteUnlessOfSource(directory, index, sourceHash,
                       [&](std::string_view name) { return name.starts_with(ofVersion); });
}

void deleteObsoleteThumbnailVariants(const fs::path& directory, std::string_view sourceHash,
                                     std::string_view sourceVersionPrefix, std::string_view thumbnailVariantPrefix,
                                     CacheFolderIndex* index) {
  const std::string ofVersion = std::string(sourceVersionPrefix) + "_";
  // The dot ends the variant: with "h_v_20" current, "h_v_20.jpg" stays and "h_v_200.jpg" goes.
  const std::string current = std::string(thumbnailVariantPrefix) + ".";
  deleteUnlessOfSource(directory, index, sourceHash, [&](std::string_view name) {
    // The version's display proxy and unfinished parts survive too, since neither is an outdated
    // thumbnail.
    return name.starts_with(ofVersion) &&
           (name.starts_with(current) || name.ends_with("_display.jpg") || isCachePart(name));
  });
}

// Deletes the least recently modified files until both limits hold. With five entries, a limit of
// three files and bytes to spare, the two oldest go. The answer lists only files this call
// unlinked.
std::vector<fs::path> enforceBudget(std::vector<CachedThumbnailEntry> entries, CacheBudget budget) {
  std::size_t count = entries.size();
  std::uint64_t total = 0;
  for (const auto& entry : entries) total += entry.sizeBytes;
  std::vector<fs::path> deleted;
  if (count <= budget.files && total <= budget.bytes) return deleted;
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.modifiedMicros < b.modifiedMicros; });
  for (const auto& entry : entries) {
    if (count <= budget.files && total <= budget.bytes) break;
    if (::unlink(entry.path.c_str()) == 0) deleted.push_back(entry.path);
    --count;
    total -= entry.sizeBytes;
  }
  return deleted;
}

std::vector<fs::path> trimCacheDirectory(const fs::path& directory, std::chrono::system_clock::time_point now) {
  const std::int64_t nowMicros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  const std::int64_t cutoff = nowMicros - std::chrono::duration_cast<std::chrono::microseconds>(kCacheExpiry).count();
  std::vector<CachedThumbnailEntry> entries;
  try {
    forEachRegularFile(directory, [&](const fs::path& path, const struct stat& info) {
      const std::int64_t modified = micros(info.st_mtim);
      if (isCachePart(path.filename().string())) {
        // A younger part may still be being written, so it is left alone. Parts count towards no
        // budget and aren't in the answer.
        if (nowMicros - modified > kLeftoverPartAge.count()) deleteQuietly(path);
        return;
      }
      entries.push_back({path, modified, std::uint64_t(info.st_size)});
    });
  } catch (const fs::filesystem_error&) {
    return {};
  }
  std::vector<fs::path> deleted;
  std::vector<CachedThumbnailEntry> thumbnails;
  std::vector<CachedThumbnailEntry> proxies;
  for (auto& entry : entries) {
    // Expired files go first, so they take no room in the budgets below; one exactly at the cutoff
    // counts as expired.
    if (entry.modifiedMicros <= cutoff) {
      if (::unlink(entry.path.c_str()) == 0) deleted.push_back(entry.path);
      continue;
    }
    (entry.path.filename().string().ends_with("_display.jpg") ? proxies : thumbnails).push_back(std::move(entry));
  }
  // Each kind has its own budget, so large display proxies can't push thumbnails out.
  for (auto& path : enforceBudget(std::move(thumbnails), kThumbnailBudget)) deleted.push_back(std::move(path));
  for (auto& path : enforceBudget(std::move(proxies), kDisplayProxyBudget)) deleted.push_back(std::move(path));
  return deleted;
}

LocalImageThumbnailCacheStatus cacheDirectoryStatus(const fs::path& directory) {
  LocalImageThumbnailCacheStatus status;
  struct stat info {};
  // A directory that doesn't exist yet reports the default status instead of throwing from the
  // listing below.
  if (::stat(directory.c_str(), &info) != 0) return status;
  forEachRegularFile(directory, [&](const fs::path&, const struct stat& file) {
    // Unfinished parts are counted here, unlike in the trim's budgets.
    status.totalBytes += std::uint64_t(file.st_size);
    ++status.fileCount;
  });
  return status;
}

}  // namespace lumarex
