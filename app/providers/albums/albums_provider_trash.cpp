/*
 * Moves library files into the trash and back, and keeps tags, favorite marks and preview caches
 * in step with the files. Public calls wrap a coroutine in inScope with a failure message; each
 * coroutine first gets the shared service from obtainTrash and returns an empty, false or zero
 * result when there is none. Restoring puts the file back before its marks and then announces the
 * change, while trashing for sync reads the marks, moves the file and only then drops the marks.
 */
#include <utility>

#include "core/log.hpp"
#include "media/library/media_paths.hpp"
#include "models/media_kinds.hpp"
#include "providers/albums/albums_provider.hpp"
#include "repositories/tag_repository.hpp"

namespace lumarex {

namespace {

// Gives the text after the last slash: "/a/b.jpg" becomes "b.jpg", a path without a slash comes
// back whole, and one ending in a slash gives an empty string.
std::string baseName(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

Task<TrashService*> AlbumsProvider::obtainTrash() {
  // Made on first use; while the folder cannot be made, every use tries
  // again.
  if (!trash_) {
    auto opened = co_await TrashService::open(repository_.backend(), boxes_, clock_, supportDirectory_);
    // Another caller may have filled trash_ during the wait above. The first service stays, so
    // pointers already handed out remain valid.
    if (!trash_) trash_ = std::move(opened);
  }
  co_return trash_.get();
}

TrashRemoveWithConsent AlbumsProvider::consentStep() {
  return [this](std::vector<std::string> paths) { return sharedDeletion_.deleteWithUserConsent(std::move(paths)); };
}

Task<std::vector<TrashedItem>> AlbumsProvider::loadTrash() {
  return inScope(loadTrashNow(), "Trash not listed");
}

Task<bool> AlbumsProvider::restoreFromTrash(TrashedItem record) {
  return inScope(restoreFromTrashNow(std::move(record)), "File not restored from the trash");
}

Task<bool> AlbumsProvider::purgeFromTrash(TrashedItem record) {
  return inScope(purgeFromTrashNow(std::move(record)), "File not purged from the trash");
}

Task<int> AlbumsProvider::emptyTrash() {
  return inScope(emptyTrashNow(), "Trash not emptied");
}

Task<int> AlbumsProvider::purgeExpiredTrash() {
  return inScope(purgeExpiredTrashNow(), "Trash expiry failed");
}

Task<std::optional<TrashOutcome>> AlbumsProvider::trashFileForSync(std::string path, std::string albumId) {
  return inScope(trashFileForSyncNow(std::move(path), std::move(albumId)), "File not moved to the trash");
}

Task<std::vector<TrashedItem>> AlbumsProvider::loadTrashNow() {
  TrashService* trash = co_await obtainTrash();
  if (!trash) co_return std::vector<TrashedItem>{};
  co_return co_await trash->list();
}

Task<bool> AlbumsProvider::restoreFromTrashNow(TrashedItem record) {
  TrashService* trash = co_await obtainTrash();
  if (!trash) co_return false;
  if (!co_await trash->restore(record)) co_return false;
  // The file is already back at this point, so a failure to restore its marks is logged and the
  // restore still counts as done.
  try {
    if (!record.tags.empty()) co_await tags_.setItemTags(record.itemId, record.tags);
    if (record.isFavorite) co_await tags_.setItemFavorite(record.itemId, true);
  } catch (...) {
    log::failure("Trash: marks of a restored file not put back", std::current_exception());
  }
  co_await repository_.invalidateMediaPreviewCacheForPath(record.originalPath);
  if (hooks_.onLocalFileRestored) hooks_.onLocalFileRestored(record.originalPath);
  // The mutation body is empty because the file work is finished; the call only passes on the
  // reason and the affected album.
  co_await performMutation("local-media-restored", std::set<std::string>{record.albumId},
                           []() -> Task<void> { co_return; });
  co_return true;
}

Task<bool> AlbumsProvider::purgeFromTrashNow(TrashedItem record) {
  TrashService* trash = co_await obtainTrash();
  if (!trash) co_return false;
  co_return co_await trash->purge(std::move(record));
}

Task<int> AlbumsProvider::emptyTrashNow() {
  TrashService* trash = co_await obtainTrash();
  if (!trash) co_return 0;
  co_return co_await trash->empty();
}

Task<int> AlbumsProvider::purgeExpiredTrashNow() {
  TrashService* trash = co_await obtainTrash();
  if (!trash) co_return 0;
  co_return co_await trash->purgeExpired();
}

Task<std::optional<TrashOutcome>> AlbumsProvider::trashFileForSyncNow(std::string path, std::string albumId) {
  TrashService* trash = co_await obtainTrash();
  if (!trash) co_return std::nullopt;
  // The item id holds the path below the album folder, so that a file in a
  // subfolder keeps (and later gets back) its own marks.
  std::string relativePath = baseName(path);
  // Without a known album folder, or with a file outside it, the bare file name stays as the
  // relative path.
  if (auto album = albumById(albumId); album && album->directoryPath) {
    const std::string folder = normalizePath(*album->directoryPath);
    const std::string file = normalizePath(path);
    // Skips the folder and its slash: "/a/b" with "/a/b/c/d.jpg" cuts 5 characters and leaves
    // "c/d.jpg". The root already ends in its slash, so only 1 is cut.
    if (isStrictlyInside(folder, file)) relativePath = file.substr(folder == "/" ? 1 : folder.size() + 1);
  }
  AlbumMediaItem item;
  item.id = albumMediaItemId(albumId, relativePath);
  item.albumId = albumId;
  item.path = path;
  item.relativePath = relativePath;
  item.fileName = baseName(path);
  item.type = mediaTypeForPath(path).value_or(AlbumMediaType::image);
  item.sizeBytes = 0;
  item.modifiedAt = localtime::fromClock(clock_.now());
  item.aspectRatio = 1.0;
  // Must come before the move and before removeItem below, which drops the marks stored under this
  // id.
  auto marked = co_await withStoredMarks({item});
  const TrashOutcome outcome = co_await trash->trash(marked.front());
  if (outcome != TrashOutcome::failed) {
    try {
      co_await tags_.removeItem(item.id);
    } catch (...) {
    }
  }
  if (outcome == TrashOutcome::trashed) co_await repository_.invalidateMediaPreviewCacheForPath(path);
  co_return outcome;
}

}  // namespace lumarex
