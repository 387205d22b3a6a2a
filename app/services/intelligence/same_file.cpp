/*
 * Derives a key for the file behind a listing and tells whether that file may be removed, using
 * lstat for the listing itself and stat for what it leads to.
 */
#include "services/intelligence/same_file.hpp"

#include <sys/stat.h>

#include "media/library/local_files.hpp"

namespace lumarex {

ListingIdentity listingIdentity(const AlbumMediaItem& item) {
  if (item.path.empty()) return {"id:" + item.id, false};
  struct stat own {};
  const bool link = ::lstat(item.path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
  struct stat target {};
  // Fails for a dangling link too, which then gets a path key but keeps its link flag.
  if (::stat(item.path.c_str(), &target) == 0) {
    return {"file:" + std::to_string(target.st_dev) + ":" + std::to_string(target.st_ino), link};
  }
  FolderResolutionCache folders;
  return {"path:" + localFileIdentityKey(item.path, folders), link};
}

bool safeToRemove(const AlbumMediaItem& item) {
  if (item.path.empty()) return false;
  struct stat own {};
  return ::lstat(item.path.c_str(), &own) == 0 && S_ISREG(own.st_mode);
}

}  // namespace lumarex
