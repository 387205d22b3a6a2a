/*
 * Asks the file system for a file's version and real path, and builds from these a key for telling
 * whether two paths name the same file. The blocking functions do the work, and the coroutines
 * only carry them to the I/O lane. The key resolves the folder through a shared cache, so many
 * files of one folder cost one lookup while that folder stays remembered.
 */
#include "media/library/local_files.hpp"

#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>

#include "core/on_worker.hpp"
#include "media/library/media_paths.hpp"

namespace lumarex {

namespace {

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

std::string joinFolder(const std::string& folder, std::string_view name) {
  if (name.empty()) return folder;
  // The root already ends in a slash; joining it like other folders would give "//a.jpg", a
  // different key for the same file.
  if (folder == "/") return "/" + std::string(name);
  return folder + "/" + std::string(name);
}

}  // namespace

std::optional<LocalFileVersion> platformReadLocalFileVersion(const std::string& path) {
  if (path.empty()) return std::nullopt;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  using namespace std::chrono;
  // Nanoseconds are cut down to whole microseconds, so two changes within the same microsecond
  // give equal times.
  const auto modified = seconds(info.st_mtim.tv_sec) + duration_cast<microseconds>(nanoseconds(info.st_mtim.tv_nsec));
  return LocalFileVersion{localtime::Moment(duration_cast<microseconds>(modified)),
                          static_cast<std::int64_t>(info.st_size)};
}

Task<std::optional<LocalFileVersion>> readLocalFileVersion(std::string path) {
  co_return co_await onWorker(Lane::io, [path = std::move(path)] { return platformReadLocalFileVersion(path); });
}

std::optional<std::string> resolveRealPathNow(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // Given no buffer, realpath allocates the result with malloc, so it has to be released with
  // free, not delete.
  std::unique_ptr<char, FreeDeleter> resolved(::realpath(path.c_str(), nullptr));
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

Task<std::optional<std::string>> resolveRealPath(std::string path) {
  if (path.empty()) co_return std::nullopt;
  co_return co_await onWorker(Lane::io, [path = std::move(path)] { return resolveRealPathNow(path); });
}

std::string FolderResolutionCache::resolve(const std::string& folder) {
  {
    std::lock_guard lock(mutex_);
    if (auto it = folders_.find(folder); it != folders_.end()) return it->second;
  }
  // Resolved outside the lock: a slow folder does not hold up other threads.
  auto real = resolveRealPathNow(folder);
  std::string resolved = real ? normalizePath(*real) : folder;
  std::lock_guard lock(mutex_);
  // The folder is looked for again because another thread may have added it while the lock was
  // released; in that case nothing grows and the cache need not be emptied.
  if (folders_.size() >= kCapacity && !folders_.contains(folder)) folders_.clear();
  // emplace leaves an entry that another thread stored first as it is; this call still returns the
  // result it found itself.
  folders_.emplace(folder, resolved);
  return resolved;
}

std::size_t FolderResolutionCache::size() const {
  std::lock_guard lock(mutex_);
  return folders_.size();
}

std::string localFileIdentityKey(std::string_view path, FolderResolutionCache& folders) {
  const std::string absolute = absolutePath(path);
  if (absolute == "/") return absolute;
  const auto slash = absolute.rfind('/');
  const std::string folder = slash == 0 ? std::string("/") : absolute.substr(0, slash);
  // If /link points to /data/photos, "/link/a.jpg" becomes "/data/photos/a.jpg".
  return joinFolder(folders.resolve(folder), std::string_view(absolute).substr(slash + 1));
}

}  // namespace lumarex
