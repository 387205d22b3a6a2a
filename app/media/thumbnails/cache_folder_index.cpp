/*
 * Keeps a map from source hash to cache file names and deletes a source's unwanted files through
 * it. The first sweep fills the map from the folder. Until then added() ignores what it is told,
 * since the listing will find the file itself, and removed() has nothing to erase. One mutex
 * guards the map and the loaded flag. It stays held during the folder read, the keep callback and
 * the unlinks, so a callback must not call back into the same index.
 */
#include "media/thumbnails/cache_folder_index.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace lumarex {
namespace {

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

// The source hash a cache file name begins with; empty for names that are
// not the cache's.
std::string_view sourceOf(std::string_view fileName) {
  // "ab12_900_5_v4.jpg" gives "ab12". Names without an underscore, "." and ".." among them, and
  // names that start with one give an empty view, which never becomes a key.
  const auto underscore = fileName.find('_');
  return underscore == std::string_view::npos ? std::string_view{} : fileName.substr(0, underscore);
}

}  // namespace

CacheFolderIndex::CacheFolderIndex(std::filesystem::path directory) : directory_(std::move(directory)) {}

void CacheFolderIndex::loadLocked() {
  if (loaded_) return;
  bySource_.clear();
  const std::unique_ptr<DIR, DirectoryCloser> listing(::opendir(directory_.c_str()));
  // A folder not made yet is empty; one that cannot be read is tried again
  // at the next sweep.
  if (!listing) {
    // errno still belongs to opendir here; a call put in between could overwrite it.
    loaded_ = errno == ENOENT;
    return;
  }
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    const auto source = sourceOf(name);
    if (source.empty()) continue;
    auto slot = bySource_.find(source);
    if (slot == bySource_.end()) slot = bySource_.emplace(std::string(source), std::vector<std::string>{}).first;
    // The name is copied because the next readdir may overwrite the entry it points into.
    slot->second.emplace_back(name);
  }
  loaded_ = true;
}

void CacheFolderIndex::deleteUnless(std::string_view sourceHash, const Keep& keep) {
  const std::lock_guard lock(mutex_);
  loadLocked();
  const auto slot = bySource_.find(sourceHash);
  if (slot == bySource_.end()) return;
  auto& names = slot->second;
  // Returning true drops the name from the list. A file that is already gone counts as deleted.
  // When lstat or unlink fails for another reason the name stays, so that the next sweep tries
  // again.
  std::erase_if(names, [&](const std::string& name) {
    if (keep(name)) return false;
    const auto path = directory_ / name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
    if (!S_ISREG(info.st_mode)) return false;
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  });
  if (names.empty()) bySource_.erase(slot);
}

void CacheFolderIndex::added(std::string_view fileName) {
  const auto source = sourceOf(fileName);
  if (source.empty()) return;
  const std::lock_guard lock(mutex_);
  if (!loaded_) return;
  auto slot = bySource_.find(source);
  if (slot == bySource_.end()) slot = bySource_.emplace(std::string(source), std::vector<std::string>{}).first;
  // A file committed just before the folder was read is found by the listing and then reported
  // here as well, so the name may already be present.
  if (std::ranges::find(slot->second, fileName) == slot->second.end()) slot->second.emplace_back(fileName);
}

void CacheFolderIndex::removed(std::string_view fileName) {
  const std::lock_guard lock(mutex_);
  const auto slot = bySource_.find(sourceOf(fileName));
  if (slot == bySource_.end()) return;
  std::erase(slot->second, fileName);
  if (slot->second.empty()) bySource_.erase(slot);
}

void CacheFolderIndex::reset() {
  const std::lock_guard lock(mutex_);
  loaded_ = false;
  bySource_.clear();
}

}  // namespace lumarex
