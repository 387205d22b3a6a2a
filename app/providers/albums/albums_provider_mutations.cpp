/*
 * Carries out changes to albums and media files. A request is started in the provider's own scope
 * and goes on to its counterpart ending in Now, which in most cases hands its work to
 * performMutation: that marks the provider busy, runs the action, rereads the affected albums and
 * tells listeners. Inside the action, tags, favourites, view counts and stored locations are kept
 * in step with the files, moved along or dropped once the file operation is done. Items of
 * read-only albums are refused for moves, deletions and edits. Byte and size reads and automatic
 * covers bypass performMutation.
 */
#include <algorithm>
#include <exception>
#include <utility>

#include "media/library/media_paths.hpp"
#include "providers/albums/albums_provider.hpp"
#include "repositories/tag_repository.hpp"

namespace lumarex {

namespace {

// Everything after the last slash: /a/b.jpg gives b.jpg, a path without a slash is returned whole,
// and one ending in a slash gives an empty name.
std::string baseName(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Several items of one album give its id once, so the album is reread once.
std::set<std::string> albumIdsOf(const std::vector<AlbumMediaItem>& items) {
  std::set<std::string> ids;
  for (const auto& item : items) ids.insert(item.albumId);
  return ids;
}

}  // namespace

// The ids come by reference and are read after the action, so an action may still add to them. The
// caller must keep them alive until this task ends; a temporary in the awaited expression does
// live that long.
Task<void> AlbumsProvider::performMutation(std::string reason,
                                           const std::optional<std::set<std::string>>& affectedAlbumIds,
                                           std::function<Task<void>()> action) {
  // While this is set, the periodic rescan and the one on return to the foreground are skipped, so
  // they do not start in the middle of a change.
  busy_ = true;
  notifyListeners();
  // The error is held back so that the busy flag is cleared and listeners are told on failure too;
  // it is rethrown as the last step.
  std::exception_ptr error;
  try {
    co_await action();
    // Read once the action ran: an action that makes an album names it then.
    auto albums = co_await repository_.reloadAlbums(affectedAlbumIds);
    // The list and the ids of what changed are replaced together, after the reread has succeeded.
    // If the action or the reread throws, both keep their earlier values.
    albums_ = std::move(albums);
    changedAlbumIds_ = affectedAlbumIds;
  } catch (...) {
    error = std::current_exception();
  }
  // Called after albums_ holds the new state and while busy_ is still set, so whoever listens here
  // finds the updated list. A failed change is not announced.
  if (!error && hooks_.onLocalLibraryChanged) hooks_.onLocalLibraryChanged(reason);
  busy_ = false;
  notifyListeners();
  if (error) std::rethrow_exception(error);
}

// Called before performMutation, so a refused request neither sets the busy flag nor notifies
// listeners. The bulk operations do not use it: they sort read-only items out and report them as
// failed.
void AlbumsProvider::assertEditable(const AlbumMediaItem& item) const {
  if (isReadOnlyAlbum(item.albumId)) throw ReadOnlySharedAlbumException(item.albumId);
}

// --- Item marks. ---

Task<std::vector<AlbumMediaItem>> AlbumsProvider::withStoredMarks(std::vector<AlbumMediaItem> items) {
  // The marks are read here rather than taken from the items, whose copies may be old. The result
  // has as many items as the input, in the same order, whether or not the look-up works.
  std::vector<std::string> ids;
  for (const auto& item : items) ids.push_back(item.id);
  std::map<std::string, std::vector<std::string>> tags;
  std::set<std::string> favorites;
  // Both look-ups have to succeed. If the favourites fail after the tags were read, the items are
  // returned as they came, with neither applied.
  try {
    tags = co_await tags_.getTagsForItems(ids);
    favorites = co_await tags_.getFavoriteItemIds(ids);
  } catch (...) {
    // The files go into the trash without their marks.
    co_return items;
  }
  std::vector<AlbumMediaItem> marked;
  marked.reserve(items.size());
  for (const auto& item : items) {
    auto found = tags.find(item.id);
    // The store has the last word on both marks: an item without an entry gets no tags and is no
    // favourite, whatever its own copy says.
    marked.push_back(item.copyWith(AlbumMediaItemChanges{
        .isFavorite = favorites.contains(item.id),
        .tags = found != tags.end() ? found->second : std::vector<std::string>{},
    }));
  }
  co_return marked;
}

Task<void> AlbumsProvider::forgetLocations(std::vector<AlbumMediaItem> items) {
  std::vector<std::string> keys;
  for (const auto& item : items) keys.push_back(MediaLocationRepository::keyFor(item));
  // Returns before the location repository is created, so an empty request costs nothing.
  if (keys.empty()) co_return;
  // A failure here is swallowed: the file operation has already been carried out, and leftover
  // location records must not make it count as failed.
  try {
    // Created on first use and kept for later calls.
    if (!locations_) locations_ = std::make_unique<MediaLocationRepository>(boxes_);
    co_await locations_->deleteKeys(std::move(keys));
  } catch (...) {
  }
}

// Meant for items whose files are already gone or in the trash, since the tag store keeps nothing
// of them afterwards.
Task<void> AlbumsProvider::forgetItemMarks(std::vector<AlbumMediaItem> items) {
  co_await forgetLocations(items);
  for (const auto& item : items) {
    // Guarded per item, so one that cannot be removed does not leave the marks of the following
    // items behind.
    try {
      co_await tags_.removeItem(item.id);
    } catch (...) {
    }
  }
}

Task<void> AlbumsProvider::carryItemMarks(AlbumMediaItem item, std::string newPath, std::string targetAlbumId) {
  // A moved file lands directly in the target folder.
  const std::string newId = albumMediaItemId(targetAlbumId, baseName(newPath));
  // With an unchanged id the marks already sit in the right place, and the stored location is kept
  // as well.
  if (newId == item.id) co_return;
  // Tags and view counts are moved under separate guards: if one fails the other is still carried
  // over, and the move of the file stands.
  try {
    co_await tags_.moveItem(item.id, newId);
  } catch (...) {
  }
  try {
    co_await viewCounts_.moveItem(item.id, newId);
  } catch (...) {
  }
  // The location stored for the old item is dropped, not carried to the new id.
  co_await forgetLocations({item});
}

void AlbumsProvider::reportMediaMoved(const std::map<std::string, std::string>& moves,
                                      const std::string& targetAlbumId) {
  // The map leads from old paths to new ones. When nothing was moved the hook stays silent.
  if (!moves.empty() && hooks_.onLocalMediaMoved) hooks_.onLocalMediaMoved(moves, targetAlbumId);
}

// --- Requests: each runs in the state holder's own scope, so that a screen
// that stops waiting does not cut it short. ---

Task<Album> AlbumsProvider::toggleFavorite(std::string albumId) {
  return inScope(toggleFavoriteNow(std::move(albumId)), "Album favourite not changed");
}

Task<Album> AlbumsProvider::togglePinned(std::string albumId) {
  return inScope(togglePinnedNow(std::move(albumId)), "Album pin not changed");
}

Task<void> AlbumsProvider::deleteAlbum(std::string albumId) {
  return inScope(deleteAlbumNow(std::move(albumId)), "Album not deleted");
}

Task<Album> AlbumsProvider::renameAlbum(std::string albumId, std::string title) {
  return inScope(renameAlbumNow(std::move(albumId), std::move(title)), "Album not renamed");
}

Task<Album> AlbumsProvider::setAlbumCoverImage(std::string albumId, std::optional<std::string> path) {
  return inScope(setAlbumCoverImageNow(std::move(albumId), std::move(path)), "Album cover not changed");
}

Task<AlbumOperationResult> AlbumsProvider::importFolder(std::string folderPath) {
  return inScope(importFolderNow(std::move(folderPath)), "Folder not imported");
}

Task<AlbumOperationResult> AlbumsProvider::addLinkedFolder(std::string folderPath) {
  return inScope(addLinkedFolderNow(std::move(folderPath)), "Folder not linked");
}

Task<AlbumOperationResult> AlbumsProvider::createEmptyAlbum(std::string title) {
  return inScope(createEmptyAlbumNow(std::move(title)), "Album not created");
}

Task<AlbumOperationResult> AlbumsProvider::addCameraCapture(ImportedAsset asset,
                                                            std::optional<std::string> cameraAlbumId) {
  return inScope(addCameraCaptureNow(std::move(asset), std::move(cameraAlbumId)), "Camera capture not added");
}

Task<AlbumOperationResult> AlbumsProvider::importFiles(std::vector<ImportedAsset> assets, std::string albumId,
                                                       std::optional<std::string> newAlbumTitle) {
  return inScope(importFilesNow(std::move(assets), std::move(albumId), std::move(newAlbumTitle)), "Files not imported");
}

Task<std::string> AlbumsProvider::copyMediaItemToAlbum(AlbumMediaItem item, std::string targetAlbumId) {
  return inScope(copyMediaItemToAlbumNow(std::move(item), std::move(targetAlbumId)), "Media not copied");
}

Task<std::string> AlbumsProvider::moveMediaItemToAlbum(AlbumMediaItem item, std::string targetAlbumId) {
  return inScope(moveMediaItemToAlbumNow(std::move(item), std::move(targetAlbumId)), "Media not moved");
}

Task<MediaBulkOutcome> AlbumsProvider::copyMediaItemsToAlbum(std::vector<AlbumMediaItem> items, Progress onProgress,
                                                             std::string targetAlbumId) {
  return inScope(copyMediaItemsToAlbumNow(std::move(items), std::move(onProgress), std::move(targetAlbumId)),
                 "Media not copied");
}

Task<MediaBulkOutcome> AlbumsProvider::moveMediaItemsToAlbum(std::vector<AlbumMediaItem> items, Progress onProgress,
                                                             std::string targetAlbumId) {
  return inScope(moveMediaItemsToAlbumNow(std::move(items), std::move(onProgress), std::move(targetAlbumId)),
                 "Media not moved");
}

Task<void> AlbumsProvider::deleteMediaItem(AlbumMediaItem item) {
  return inScope(deleteMediaItemNow(std::move(item)), "Media not deleted");
}

Task<MediaBulkOutcome> AlbumsProvider::deleteMediaItems(std::vector<AlbumMediaItem> items, Progress onProgress) {
  return inScope(deleteMediaItemsNow(std::move(items), std::move(onProgress)), "Media not deleted");
}

Task<AlbumMediaTransformOutcome> AlbumsProvider::resizeMediaItem(AlbumMediaItem item, int width, int height,
                                                                 bool asNewFile) {
  return inScope(resizeMediaItemNow(std::move(item), width, height, asNewFile), "Media not resized");
}

Task<AlbumMediaTransformOutcome> AlbumsProvider::cropMediaItem(AlbumMediaItem item, int left, int top, int width,
                                                               int height, bool asNewFile) {
  return inScope(cropMediaItemNow(std::move(item), left, top, width, height, asNewFile), "Media not cropped");
}

Task<AlbumMediaTransformOutcome> AlbumsProvider::transformMediaItem(AlbumMediaItem item, MediaTransform transform,
                                                                    bool asNewFile) {
  return inScope(transformMediaItemNow(std::move(item), transform, asNewFile), "Media not transformed");
}

Task<void> AlbumsProvider::updateAlbumAutoPreview(std::string albumId, std::string previewPath,
                                                  std::optional<AlbumAutoCover> autoCover) {
  return inScope(updateAlbumAutoPreviewNow(std::move(albumId), std::move(previewPath), std::move(autoCover)),
                 "Album cover not stored");
}

// --- Albums. ---

Task<Album> AlbumsProvider::toggleFavoriteNow(std::string albumId) {
  // Filled by the action through a reference, which works because this frame stays alive while
  // performMutation is awaited. The caller gets the album as the repository returned it, not the
  // entry in albums_.
  Album album;
  co_await performMutation("local-album-updated", std::set<std::string>{albumId},
                           [&]() -> Task<void> { album = co_await repository_.toggleFavorite(albumId); });
  co_return album;
}

Task<Album> AlbumsProvider::togglePinnedNow(std::string albumId) {
  Album album;
  co_await performMutation("local-album-updated", std::set<std::string>{albumId},
                           [&]() -> Task<void> { album = co_await repository_.togglePinned(albumId); });
  co_return album;
}

Task<void> AlbumsProvider::deleteAlbumNow(std::string albumId) {
  co_await performMutation("local-album-deleted", std::set<std::string>{albumId}, [&]() -> Task<void> {
    // The hook follows a successful deletion and comes before the list is reread, so at that
    // moment albums_ still contains the album.
    co_await repository_.deleteAlbum(albumId);
    if (hooks_.onAlbumDeleted) hooks_.onAlbumDeleted(albumId);
  });
}

Task<Album> AlbumsProvider::renameAlbumNow(std::string albumId, std::string title) {
  // The old folder has to be noted first: the rename may change it, and the entry in albums_ is
  // replaced at the end of the change.
  const auto before = albumById(albumId);
  // An empty text stands for no folder, be it an unknown album or one without a directory.
  const std::string oldFolder = before && before->directoryPath ? *before->directoryPath : std::string();
  Album album;
  co_await performMutation("local-album-renamed", std::set<std::string>{albumId}, [&]() -> Task<void> {
    album = co_await repository_.renameAlbum(albumId, title);
    const std::string newFolder = album.directoryPath.value_or("");
    // The hook is needed just when the folder itself moved, as from /p/Old to /p/New. A new title
    // with the same folder, or an album lacking a folder before or after, skips it.
    if (!oldFolder.empty() && !newFolder.empty() && oldFolder != newFolder && hooks_.onAlbumDirectoryMoved) {
      // Awaited within the action, so the albums are reread after the hook is done, and an error
      // from it makes the whole rename report failure.
      co_await hooks_.onAlbumDirectoryMoved(albumId, oldFolder, newFolder);
    }
  });
  co_return album;
}

Task<Album> AlbumsProvider::setAlbumCoverImageNow(std::string albumId, std::optional<std::string> path) {
  Album album;
  co_await performMutation("local-album-cover-updated", std::set<std::string>{albumId},
                           [&]() -> Task<void> { album = co_await repository_.setAlbumCoverImage(albumId, path); });
  co_return album;
}

Task<AlbumOperationResult> AlbumsProvider::importFolderNow(std::string folderPath) {
  std::optional<AlbumOperationResult> result;
  // The id is unknown until the import has run, so the set starts empty and the action fills it.
  // Its type must match the parameter of performMutation exactly: a plain set would be converted
  // into a temporary before the action ran, and the id added later would be lost.
  std::optional<std::set<std::string>> made = std::set<std::string>{};
  co_await performMutation("local-album-imported", made, [&]() -> Task<void> {
    result = co_await repository_.importFolder(folderPath);
    made->insert(result->album.id);
  });
  // Holds a value here: had the action failed before setting it, performMutation would have
  // thrown.
  co_return *result;
}

Task<AlbumOperationResult> AlbumsProvider::addLinkedFolderNow(std::string folderPath) {
  std::optional<AlbumOperationResult> result;
  // As with an import, the set is filled by the action and read by performMutation afterwards.
  std::optional<std::set<std::string>> made = std::set<std::string>{};
  co_await performMutation("local-album-added", made, [&]() -> Task<void> {
    result = co_await repository_.addLinkedFolder(folderPath);
    made->insert(result->album.id);
  });
  co_return *result;
}

Task<AlbumOperationResult> AlbumsProvider::createEmptyAlbumNow(std::string title) {
  std::optional<AlbumOperationResult> result;
  std::optional<std::set<std::string>> made = std::set<std::string>{};
  co_await performMutation("local-album-added", made, [&]() -> Task<void> {
    result = co_await repository_.createEmptyAlbum(title);
    made->insert(result->album.id);
  });
  co_return *result;
}

// The album to reread is taken from the result, not from cameraAlbumId, which may be absent.
Task<AlbumOperationResult> AlbumsProvider::addCameraCaptureNow(ImportedAsset asset,
                                                               std::optional<std::string> cameraAlbumId) {
  std::optional<AlbumOperationResult> result;
  std::optional<std::set<std::string>> made = std::set<std::string>{};
  co_await performMutation("camera-imported", made, [&]() -> Task<void> {
    // The asset can be moved out because performMutation runs its action once.
    result = co_await repository_.addCameraCapture(std::move(asset), cameraAlbumId);
    made->insert(result->album.id);
  });
  co_return *result;
}

// The affected album is the one the repository reports, so the reread is right even if the files
// ended up in an album other than albumId, such as one made for newAlbumTitle.
Task<AlbumOperationResult> AlbumsProvider::importFilesNow(std::vector<ImportedAsset> assets, std::string albumId,
                                                          std::optional<std::string> newAlbumTitle) {
  std::optional<AlbumOperationResult> result;
  std::optional<std::set<std::string>> made = std::set<std::string>{};
  co_await performMutation("local-media-imported", made, [&]() -> Task<void> {
    result = co_await repository_.importFiles(std::move(assets), albumId, newAlbumTitle);
    made->insert(result->album.id);
  });
  co_return *result;
}

// --- Media files. ---

Task<std::string> AlbumsProvider::copyMediaItemToAlbumNow(AlbumMediaItem item, std::string targetAlbumId) {
  // There is no check for a read-only source, since copying leaves it untouched. Source and target
  // are both reread; if they are the same album the set holds a single id.
  std::string newPath;
  co_await performMutation(
      "local-media-copied", std::set<std::string>{item.albumId, targetAlbumId},
      [&]() -> Task<void> { newPath = co_await repository_.copyLocalFileToAlbum(item, targetAlbumId); });
  co_return newPath;
}

Task<std::string> AlbumsProvider::moveMediaItemToAlbumNow(AlbumMediaItem item, std::string targetAlbumId) {
  assertEditable(item);
  std::string newPath;
  co_await performMutation("local-media-moved", std::set<std::string>{item.albumId, targetAlbumId},
                           [&]() -> Task<void> {
                             // The order matters: the new path is known once the file has moved,
                             // the marks need it to find their new id, and the move is reported
                             // when the marks are already in place.
                             newPath = co_await repository_.moveLocalFileToAlbum(item, targetAlbumId);
                             co_await carryItemMarks(item, newPath, targetAlbumId);
                             reportMediaMoved({{item.path, newPath}}, targetAlbumId);
                           });
  co_return newPath;
}

Task<MediaBulkOutcome> AlbumsProvider::copyMediaItemsToAlbumNow(std::vector<AlbumMediaItem> items, Progress onProgress,
                                                                std::string targetAlbumId) {
  // Collected before the items are moved into the repository call, after which the list can no
  // longer be relied on.
  auto affected = albumIdsOf(items);
  affected.insert(targetAlbumId);
  MediaBulkOutcome outcome;
  co_await performMutation("local-media-copied", std::move(affected), [&]() -> Task<void> {
    auto done = co_await repository_.copyLocalFilesToAlbum(std::move(items), std::move(onProgress), targetAlbumId);
    // Files that could not be copied are part of the outcome and raise no exception, so the albums
    // are still reread for those that were.
    outcome = MediaBulkOutcome{std::move(done.succeeded), std::move(done.failed)};
  });
  co_return outcome;
}

Task<MediaBulkOutcome> AlbumsProvider::moveMediaItemsToAlbumNow(std::vector<AlbumMediaItem> items, Progress onProgress,
                                                                std::string targetAlbumId) {
  // A mixed selection is split instead of refused. Of 5 items with 2 in read-only albums, 3 are
  // moved and the other 2 are added to the failed ones. Progress covers the 3. If all are
  // read-only, no change is started and listeners hear nothing.
  std::vector<AlbumMediaItem> refused;
  std::vector<AlbumMediaItem> rest;
  for (auto& item : items) (isReadOnlyAlbum(item.albumId) ? refused : rest).push_back(std::move(item));
  if (refused.empty()) co_return co_await moveEditableItems(std::move(rest), std::move(onProgress), targetAlbumId);
  MediaBulkOutcome outcome;
  if (!rest.empty()) outcome = co_await moveEditableItems(std::move(rest), std::move(onProgress), targetAlbumId);
  std::move(refused.begin(), refused.end(), std::back_inserter(outcome.failed));
  co_return outcome;
}

Task<MediaBulkOutcome> AlbumsProvider::moveEditableItems(std::vector<AlbumMediaItem> items, Progress onProgress,
                                                         std::string targetAlbumId) {
  auto affected = albumIdsOf(items);
  affected.insert(targetAlbumId);
  MediaBulkOutcome outcome;
  co_await performMutation("local-media-moved", std::move(affected), [&]() -> Task<void> {
    auto moved = co_await repository_.moveLocalFilesToAlbum(std::move(items), std::move(onProgress), targetAlbumId);
    // Handled one by one, and before the lists are moved into the outcome below. An item with no
    // known destination keeps its marks under the old id, as no new id can be formed for it.
    for (const auto& item : moved.succeeded) {
      auto destination = moved.destinationsBySourcePath.find(item.path);
      if (destination != moved.destinationsBySourcePath.end()) {
        co_await carryItemMarks(item, destination->second, targetAlbumId);
      }
    }
    reportMediaMoved(moved.destinationsBySourcePath, targetAlbumId);
    outcome = MediaBulkOutcome{std::move(moved.succeeded), std::move(moved.failed)};
  });
  co_return outcome;
}

Task<void> AlbumsProvider::deleteMediaItemNow(AlbumMediaItem item) {
  assertEditable(item);
  co_await performMutation("local-media-deleted", std::set<std::string>{item.albumId}, [&]() -> Task<void> {
    // Without a trash service the file is deleted for good in the other branch, and its marks need
    // not be saved.
    if (TrashService* trash = co_await obtainTrash()) {
      // The marks are read while the store still has them, so that the trash receives the item
      // together with its tags and favourite flag.
      auto marked = co_await withStoredMarks({item});
      const TrashOutcome outcome = co_await trash->trash(marked.front(), consentStep());
      // Thrown before anything is forgotten: a file that stayed where it was keeps its marks and
      // its cached listing. Any other outcome counts as done.
      if (outcome == TrashOutcome::failed) throw TrashMoveFailedException(item.path);
      co_await forgetItemMarks({item});
      co_await repository_.invalidateMediaPreviewCacheForPath(item.path);
    } else {
      co_await repository_.deleteLocalFile(item.path, true);
      co_await forgetItemMarks({item});
    }
  });
}

Task<MediaBulkOutcome> AlbumsProvider::deleteMediaItemsNow(std::vector<AlbumMediaItem> items, Progress onProgress) {
  // Read-only items are set aside as in a bulk move and join the failed ones at the end; with
  // nothing else selected, no change is started.
  std::vector<AlbumMediaItem> refused;
  std::vector<AlbumMediaItem> rest;
  for (auto& item : items) (isReadOnlyAlbum(item.albumId) ? refused : rest).push_back(std::move(item));
  MediaBulkOutcome outcome;
  if (!rest.empty()) {
    co_await performMutation("local-media-deleted", albumIdsOf(rest), [&]() -> Task<void> {
      if (TrashService* trash = co_await obtainTrash()) {
        // A copy goes to the trash, since rest has to stay intact for the other branch and for the
        // caller's frame.
        auto marked = co_await withStoredMarks(rest);
        auto trashed = co_await trash->trashAll(std::move(marked), consentStep(), std::move(onProgress));
        outcome.succeeded = std::move(trashed.trashed);
        // Files that were already missing count as deleted, so their marks and listings are
        // cleaned up along with the rest.
        std::move(trashed.missing.begin(), trashed.missing.end(), std::back_inserter(outcome.succeeded));
        outcome.failed = std::move(trashed.failed);
        // Just the succeeded items lose their marks; the failed ones are still in their albums.
        co_await forgetItemMarks(outcome.succeeded);
        // Going by album drops each listing once, however many of its items were deleted.
        for (const auto& albumId : albumIdsOf(outcome.succeeded)) {
          co_await repository_.invalidateMediaPreviewCache(albumId);
        }
      } else {
        auto deleted = co_await repository_.deleteLocalFiles(rest, std::move(onProgress));
        co_await forgetItemMarks(deleted.succeeded);
        outcome = MediaBulkOutcome{std::move(deleted.succeeded), std::move(deleted.failed)};
      }
    });
  }
  std::move(refused.begin(), refused.end(), std::back_inserter(outcome.failed));
  co_return outcome;
}

// --- Edits. ---

Task<AlbumMediaTransformOutcome> AlbumsProvider::resizeMediaItemNow(AlbumMediaItem item, int width, int height,
                                                                    bool asNewFile) {
  assertEditable(item);
  // The item's own album is the one reread, both for a changed file and for a new one. The outcome
  // is passed on as the repository gives it.
  AlbumMediaTransformOutcome outcome;
  co_await performMutation("local-media-resized", std::set<std::string>{item.albumId}, [&]() -> Task<void> {
    outcome = co_await repository_.resizeMediaItem(item, width, height, asNewFile);
  });
  co_return outcome;
}

Task<AlbumMediaTransformOutcome> AlbumsProvider::cropMediaItemNow(AlbumMediaItem item, int left, int top, int width,
                                                                  int height, bool asNewFile) {
  assertEditable(item);
  // The rectangle goes to the repository as it came; its range is not checked here.
  AlbumMediaTransformOutcome outcome;
  co_await performMutation("local-media-cropped", std::set<std::string>{item.albumId}, [&]() -> Task<void> {
    outcome = co_await repository_.cropMediaItem(item, left, top, width, height, asNewFile);
  });
  co_return outcome;
}

Task<AlbumMediaTransformOutcome> AlbumsProvider::transformMediaItemNow(AlbumMediaItem item, MediaTransform transform,
                                                                       bool asNewFile) {
  assertEditable(item);
  AlbumMediaTransformOutcome outcome;
  // The action borrows item and transform from this frame, which outlives it because the change is
  // awaited here.
  co_await performMutation("local-media-transformed", std::set<std::string>{item.albumId}, [&]() -> Task<void> {
    outcome = co_await repository_.transformMediaItem(item, transform, asNewFile);
  });
  co_return outcome;
}

// A plain read that leaves busy_ alone and sends no notification. A missing value from the
// repository reaches the caller as such.
Task<std::optional<std::string>> AlbumsProvider::readMediaBytes(AlbumMediaItem item) {
  return repository_.readMediaBytes(std::move(item));
}

Task<std::optional<MediaPixelSize>> AlbumsProvider::readMediaPixelSize(AlbumMediaItem item) {
  return repository_.readMediaPixelSize(std::move(item));
}

Task<void> AlbumsProvider::updateAlbumAutoPreviewNow(std::string albumId, std::string previewPath,
                                                     std::optional<AlbumAutoCover> autoCover) {
  // Stored first, so that a failing write leaves the list in memory as it was and listeners are
  // not told of a cover that was not kept.
  co_await repository_.updatePersistedPreviewPath(albumId, previewPath, autoCover);
  // The entry is patched in place instead of rereading the album. The search starts after the
  // wait, so it finds the current list even if that was replaced in the meantime; an album that
  // has gone is passed over.
  for (Album& album : albums_) {
    if (album.id != albumId) continue;
    album.previewPath = previewPath;
    album.autoCover = autoCover;
  }
  // Set before the notification, so that listeners see which album to refresh. Neither the busy
  // flag nor the hook for library changes is involved.
  changedAlbumIds_ = std::set<std::string>{albumId};
  notifyListeners();
}

}  // namespace lumarex
