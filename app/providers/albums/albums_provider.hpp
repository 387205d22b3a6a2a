#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/app_lifecycle_state.hpp"
#include "core/change_notifier.hpp"
#include "core/clock.hpp"
#include "core/stream.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "core/timers.hpp"
#include "models/album.hpp"
#include "models/album_media_item.hpp"
#include "models/library_file_purge.hpp"
#include "models/media_item_list.hpp"
#include "models/shared_media_items.hpp"
#include "providers/albums/albums_provider_hooks.hpp"
#include "repositories/albums/album_repository.hpp"
#include "repositories/media_location_repository.hpp"
#include "repositories/media_view_count_repository.hpp"
#include "services/library/shared_media_deletion_service.hpp"
#include "services/library/trash_service.hpp"

namespace lumarex {

class AppBoxOpener;
class TagRepository;

// What a bulk media operation did: the items done and the items refused or
// not done, each in input order.
struct MediaBulkOutcome {
  std::vector<AlbumMediaItem> succeeded;
  std::vector<AlbumMediaItem> failed;
  bool hasFailures() const { return !failed.empty(); }
};

// An item of an album shared with a member who may not edit media was to
// be changed.
class ReadOnlySharedAlbumException : public std::runtime_error {
 public:
  explicit ReadOnlySharedAlbumException(std::string albumId)
      : std::runtime_error("ReadOnlySharedAlbumException(" + albumId + ")"), albumId_(std::move(albumId)) {}
  const std::string& albumId() const { return albumId_; }

 private:
  std::string albumId_;
};

// The one state holder through which every screen sees the local library:
// the album list and a few status flags. It reloads the list from the album
// store at start, every minute, when the app comes back to the foreground,
// after each local change and after the sync engine changed albums, and
// empties the local library at sign-out. Built once by start-up; lives as
// long as the process. Use from the loop's thread only.
//
// Every request that changes the library (or the list, or the trash) runs
// in the state holder's own task scope: a screen that waits for it may
// close without cutting it short, and the request ends only when the state
// holder goes, its waiter then hearing Cancelled.
class AlbumsProvider : public ChangeNotifier {
 public:
  struct Services {
    AlbumRepository& albums;
    TagRepository& tags;
    // Opens the view-count and location stores of the state holder.
    AppBoxOpener& boxes;
    const Clock& clock;
    Timers& timers;
    // Where the trash folder is made; the application support directory
    // when empty.
    std::filesystem::path supportDirectory = {};
  };

  static constexpr std::chrono::seconds kRescanPeriod{60};

  using Progress = std::function<void(std::size_t done, std::size_t total)>;

  explicit AlbumsProvider(Services services);
  ~AlbumsProvider() override;

  AlbumsProviderHooks& hooks() { return hooks_; }

  // --- State (albums_provider.cpp). ---

  // A copy of the album list.
  std::vector<Album> albums() const { return albums_; }
  bool busy() const { return busy_; }
  bool loading() const { return loading_; }
  bool loadFailed() const { return loadFailed_; }
  std::int64_t libraryRevision() const { return libraryRevision_; }
  const std::set<std::string>& lastRemoteChangedAlbumIds() const { return lastRemoteChangedAlbumIds_; }
  // The albums the latest change of the list was about, for a listener to
  // refresh only those: none when the whole list may have changed (a load,
  // a full rescan, a purge). A status notification (busy, a failed load)
  // leaves it as it was.
  const std::optional<std::set<std::string>>& changedAlbumIds() const { return changedAlbumIds_; }
  // No rescan or trash expiry started in the background is still running;
  // whoever ends the state holder's owners waits for this first.
  bool idle() const { return backgroundWork_ == 0; }
  // Whether the periodic rescan runs.
  bool monitoring() const { return folderMonitorTimer_.active(); }

  std::optional<Album> albumById(const std::string& id) const;
  std::string albumTitleForItem(const AlbumMediaItem& item) const;
  // Shared with a member who may not edit media; false for an unknown id.
  bool isReadOnlyAlbum(const std::string& albumId) const;
  Task<bool> keepsFolderInPlace(Album album);
  // What deleting `album` would do to its folder: the delete dialog's
  // question and the delete itself follow this one answer.
  Task<AlbumFolderFate> folderFate(Album album);
  // The folder key of an album: its folder path trimmed and normalised.
  static std::string folderKey(std::string_view directoryPath);

  // --- Loading (albums_provider_loading.cpp). ---

  // The first load: the stored list at once, then a full rescan, then the
  // periodic and foreground rescans. Never fails; a failed rescan shows as
  // loadFailed.
  Task<void> load();
  // The library's first load once its folder is stored: waits for `store`
  // (a settings write already under way), then loads as `load` does. Both
  // steps end here even when the waiter goes, so a stored folder is always
  // followed by its load. False, with nothing loaded, when the store failed;
  // a failed load is logged and still answers true.
  Task<bool> loadOnceStored(Task<void> store);
  // A full rescan that always notifies; its failure reaches the caller.
  Task<void> reload();
  Task<void> retryLoad();
  void enableDefaultFolderMonitoring();
  // The main window's lifecycle; a return to the foreground rescans once
  // monitoring runs.
  void didChangeAppLifecycleState(AppLifecycleState state);

  // After the sync engine (or the camera import) changed albums: a full
  // reload, or a rescan of only the albums named.
  Task<void> applyRemoteLibraryChanges(bool full, std::set<std::string> albumIds);

  // Empties the local library at sign-in or sign-out. The album ids of the
  // purged folders are remembered, so that an album that comes back in the
  // same folder under a new id moves what is kept under the old one.
  Task<void> purgeLocalData(LibraryFilePurge files = LibraryFilePurge::none, bool notify = true);

  // --- Media queries (albums_provider_media.cpp); none of them notifies. ---

  // One album's media while its folder is scanned: ever longer lists, each
  // sharing the items of the one before, and a final corrected list when a
  // tag or favourite mark changed during the scan. Ends without a list for
  // an album without media.
  Stream<MediaItemList> streamAlbumMedia(std::string albumId);
  Task<std::optional<std::vector<AlbumMediaItem>>> loadCachedAlbumPreview(std::string albumId, std::string sortKey);
  Task<std::optional<std::vector<AlbumMediaItem>>> loadCachedAlbumOrder(std::string albumId, std::string sortKey);
  Task<void> storeAlbumMediaCache(std::string albumId, SharedMediaItems items, std::string sortKey);
  Task<void> invalidateAlbumPreviewCache(std::string albumId);
  Task<void> forgetLibraryListing();
  Task<std::vector<AlbumMediaItem>> loadAllMedia();
  Task<std::vector<AlbumMediaItem>> loadAllPhotos();
  Task<std::vector<AlbumMediaItem>> loadAllVideos();
  // Reloads the albums, then scans every album again.
  Task<std::vector<AlbumMediaItem>> loadAllMediaFresh();
  Task<std::vector<AlbumMediaItem>> loadFavoriteItems();
  Task<std::vector<AlbumMediaItem>> loadItemsWithTag(std::string tag);
  Task<std::map<std::string, std::vector<std::string>>> loadStoredTags(std::vector<std::string> itemIds);
  Task<std::vector<std::string>> getAllDefinedTags();
  Task<std::map<std::string, int>> getTagCounts();
  Task<AlbumMediaItem> updateMediaItemTags(AlbumMediaItem item, std::vector<std::string> tags);
  Task<std::vector<AlbumMediaItem>> updateMediaItemsTags(std::vector<AlbumMediaItem> items,
                                                         std::vector<std::string> tagsToAdd,
                                                         std::vector<std::string> tagsToRemove);
  Task<AlbumMediaItem> toggleMediaItemFavorite(AlbumMediaItem item);
  // The items with their stored tags and favourite marks; the same list
  // when the store holds nothing for them.
  Task<std::vector<AlbumMediaItem>> decorateItems(std::vector<AlbumMediaItem> items);

  // --- Mutations (albums_provider_mutations.cpp): each holds busy, rescans
  // only the albums it touched (none of the others' folders), names them in
  // changedAlbumIds, tells the sync engine why and notifies at its start and
  // end. ---

  Task<Album> toggleFavorite(std::string albumId);
  Task<Album> togglePinned(std::string albumId);
  Task<void> deleteAlbum(std::string albumId);
  Task<Album> renameAlbum(std::string albumId, std::string title);
  Task<Album> setAlbumCoverImage(std::string albumId, std::optional<std::string> path);
  Task<AlbumOperationResult> importFolder(std::string folderPath);
  Task<AlbumOperationResult> addLinkedFolder(std::string folderPath);
  Task<AlbumOperationResult> createEmptyAlbum(std::string title);
  Task<AlbumOperationResult> addCameraCapture(ImportedAsset asset, std::optional<std::string> cameraAlbumId);
  Task<AlbumOperationResult> importFiles(std::vector<ImportedAsset> assets, std::string albumId,
                                         std::optional<std::string> newAlbumTitle = std::nullopt);
  Task<std::string> copyMediaItemToAlbum(AlbumMediaItem item, std::string targetAlbumId);
  Task<std::string> moveMediaItemToAlbum(AlbumMediaItem item, std::string targetAlbumId);
  Task<MediaBulkOutcome> copyMediaItemsToAlbum(std::vector<AlbumMediaItem> items, Progress onProgress,
                                               std::string targetAlbumId);
  Task<MediaBulkOutcome> moveMediaItemsToAlbum(std::vector<AlbumMediaItem> items, Progress onProgress,
                                               std::string targetAlbumId);
  Task<void> deleteMediaItem(AlbumMediaItem item);
  Task<MediaBulkOutcome> deleteMediaItems(std::vector<AlbumMediaItem> items, Progress onProgress = {});
  Task<AlbumMediaTransformOutcome> resizeMediaItem(AlbumMediaItem item, int width, int height, bool asNewFile);
  Task<AlbumMediaTransformOutcome> cropMediaItem(AlbumMediaItem item, int left, int top, int width, int height,
                                                 bool asNewFile);
  Task<AlbumMediaTransformOutcome> transformMediaItem(AlbumMediaItem item, MediaTransform transform, bool asNewFile);
  Task<std::optional<std::string>> readMediaBytes(AlbumMediaItem item);
  Task<std::optional<MediaPixelSize>> readMediaPixelSize(AlbumMediaItem item);
  // Stores the cover the album view computed and shows it: no busy and no
  // rescan, one notification about that album.
  Task<void> updateAlbumAutoPreview(std::string albumId, std::string previewPath,
                                    std::optional<AlbumAutoCover> autoCover);

  // --- The trash (albums_provider_trash.cpp); each answers as without a
  // trash while none can be made. ---

  Task<std::vector<TrashedItem>> loadTrash();
  Task<bool> restoreFromTrash(TrashedItem record);
  // Answers whether the file is gone.
  Task<bool> purgeFromTrash(TrashedItem record);
  Task<int> emptyTrash();
  Task<int> purgeExpiredTrash();
  // A file the sync engine removes because it was deleted on the service;
  // none without a trash, so the sync engine deletes it itself.
  Task<std::optional<TrashOutcome>> trashFileForSync(std::string path, std::string albumId);

 private:
  // State.
  void setAlbums(std::vector<Album> albums, std::optional<std::set<std::string>> changed = std::nullopt);
  // Starts `work` without waiting for it, counted until it ends.
  void startInBackground(Task<void> work, std::string label);

  // Counts `work` as background work until it ends or is destroyed.
  Task<void> counted(Task<void> work);
  // A public request: `work` starts in `tasks_` once the request is
  // awaited, and ends there even when its waiter goes.
  template <typename T>
  Task<T> inScope(Task<T> work, std::string label) {
    if constexpr (std::is_void_v<T>) {
      co_await tasks_.run(std::move(work), std::move(label));
    } else {
      co_return co_await tasks_.run(std::move(work), std::move(label));
    }
  }

  // Loading; the bodies of the public requests, run in `tasks_`.
  Task<void> loadNow();
  Task<bool> loadOnceStoredNow(Task<void> store);
  Task<void> reloadAlbums(bool notifyIfChangedOnly = false);
  Task<void> reloadInBackground();
  Task<void> carryIdsAcrossPurge(const std::vector<Album>& albums);
  Task<void> applyRemoteLibraryChangesNow(bool full, std::set<std::string> albumIds);
  Task<void> purgeLocalDataNow(LibraryFilePurge files, bool notify);

  // Media queries.
  Task<void> produceAlbumMedia(std::string albumId, StreamSink<MediaItemList> sink);
  Task<std::vector<AlbumMediaItem>> loadAllMediaFreshNow();
  Task<AlbumMediaItem> updateMediaItemTagsNow(AlbumMediaItem item, std::vector<std::string> tags);
  Task<std::vector<AlbumMediaItem>> updateMediaItemsTagsNow(std::vector<AlbumMediaItem> items,
                                                            std::vector<std::string> tagsToAdd,
                                                            std::vector<std::string> tagsToRemove);
  Task<AlbumMediaItem> toggleMediaItemFavoriteNow(AlbumMediaItem item);
  Task<std::vector<AlbumMediaItem>> collectLibraryItems(std::vector<Album> albums, bool fresh);
  Task<std::vector<AlbumMediaItem>> itemsWithIds(std::set<std::string> ids);
  Task<std::optional<std::map<std::string, int>>> liveTagCounts();

  // Mutations.
  // Sets busy, runs `action`, rescans the albums named (all when none;
  // read after `action`, which may fill it in), reports `reason` and clears
  // busy; a failure skips the report.
  Task<void> performMutation(std::string reason, const std::optional<std::set<std::string>>& affectedAlbumIds,
                             std::function<Task<void>()> action);
  void assertEditable(const AlbumMediaItem& item) const;
  Task<std::vector<AlbumMediaItem>> withStoredMarks(std::vector<AlbumMediaItem> items);
  Task<void> forgetItemMarks(std::vector<AlbumMediaItem> items);
  Task<void> forgetLocations(std::vector<AlbumMediaItem> items);
  Task<void> carryItemMarks(AlbumMediaItem item, std::string newPath, std::string targetAlbumId);
  void reportMediaMoved(const std::map<std::string, std::string>& moves, const std::string& targetAlbumId);
  Task<MediaBulkOutcome> moveEditableItems(std::vector<AlbumMediaItem> items, Progress onProgress,
                                           std::string targetAlbumId);
  Task<Album> toggleFavoriteNow(std::string albumId);
  Task<Album> togglePinnedNow(std::string albumId);
  Task<void> deleteAlbumNow(std::string albumId);
  Task<Album> renameAlbumNow(std::string albumId, std::string title);
  Task<Album> setAlbumCoverImageNow(std::string albumId, std::optional<std::string> path);
  Task<AlbumOperationResult> importFolderNow(std::string folderPath);
  Task<AlbumOperationResult> addLinkedFolderNow(std::string folderPath);
  Task<AlbumOperationResult> createEmptyAlbumNow(std::string title);
  Task<AlbumOperationResult> addCameraCaptureNow(ImportedAsset asset, std::optional<std::string> cameraAlbumId);
  Task<AlbumOperationResult> importFilesNow(std::vector<ImportedAsset> assets, std::string albumId,
                                            std::optional<std::string> newAlbumTitle);
  Task<std::string> copyMediaItemToAlbumNow(AlbumMediaItem item, std::string targetAlbumId);
  Task<std::string> moveMediaItemToAlbumNow(AlbumMediaItem item, std::string targetAlbumId);
  Task<MediaBulkOutcome> copyMediaItemsToAlbumNow(std::vector<AlbumMediaItem> items, Progress onProgress,
                                                  std::string targetAlbumId);
  Task<MediaBulkOutcome> moveMediaItemsToAlbumNow(std::vector<AlbumMediaItem> items, Progress onProgress,
                                                  std::string targetAlbumId);
  Task<void> deleteMediaItemNow(AlbumMediaItem item);
  Task<MediaBulkOutcome> deleteMediaItemsNow(std::vector<AlbumMediaItem> items, Progress onProgress);
  Task<AlbumMediaTransformOutcome> resizeMediaItemNow(AlbumMediaItem item, int width, int height, bool asNewFile);
  Task<AlbumMediaTransformOutcome> cropMediaItemNow(AlbumMediaItem item, int left, int top, int width, int height,
                                                    bool asNewFile);
  Task<AlbumMediaTransformOutcome> transformMediaItemNow(AlbumMediaItem item, MediaTransform transform, bool asNewFile);
  Task<void> updateAlbumAutoPreviewNow(std::string albumId, std::string previewPath,
                                       std::optional<AlbumAutoCover> autoCover);

  // The trash.
  Task<TrashService*> obtainTrash();
  TrashRemoveWithConsent consentStep();
  Task<std::vector<TrashedItem>> loadTrashNow();
  Task<bool> restoreFromTrashNow(TrashedItem record);
  Task<bool> purgeFromTrashNow(TrashedItem record);
  Task<int> emptyTrashNow();
  Task<int> purgeExpiredTrashNow();
  Task<std::optional<TrashOutcome>> trashFileForSyncNow(std::string path, std::string albumId);

  AlbumRepository& repository_;
  TagRepository& tags_;
  AppBoxOpener& boxes_;
  Timers& timers_;
  const Clock& clock_;
  std::filesystem::path supportDirectory_;
  MediaViewCountRepository viewCounts_;
  SharedMediaDeletionService sharedDeletion_;
  std::unique_ptr<TrashService> trash_;
  std::unique_ptr<MediaLocationRepository> locations_;
  AlbumsProviderHooks hooks_;

  std::vector<Album> albums_;
  bool busy_ = false;
  bool loading_ = true;
  bool loadFailed_ = false;
  Timer folderMonitorTimer_;
  std::int64_t libraryRevision_ = 0;
  std::set<std::string> lastRemoteChangedAlbumIds_;
  std::optional<std::set<std::string>> changedAlbumIds_;
  std::optional<std::map<std::string, std::string>> purgedFolderAlbumIds_;
  // Whether the ids a purge in an earlier process left were looked for.
  bool carriedIdsRead_ = false;
  int backgroundWork_ = 0;
  // Last: its tasks go first, while every member they read still lives.
  TaskScope tasks_;
};

}  // namespace lumarex
