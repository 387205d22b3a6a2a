#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "core/async_queue.hpp"
#include "core/clock.hpp"
#include "core/stream.hpp"
#include "core/task.hpp"
#include "media/image/media_pixel_size.hpp"
#include "media/image/media_transform.hpp"
#include "media/library/default_albums_folder.hpp"
#include "models/album.hpp"
#include "models/album_media_item.hpp"
#include "models/imported_asset.hpp"
#include "models/library_file_purge.hpp"
#include "repositories/albums/album_media_transform_outcome.hpp"
#include "repositories/albums/album_storage_backend.hpp"
#include "repositories/albums/album_storage_errors.hpp"
#include "repositories/albums/album_store.hpp"
#include "repositories/albums/folder_locks.hpp"
#include "repositories/app_box.hpp"
#include "repositories/media_view_count_repository.hpp"

namespace lumarex {

class AppBoxOpener;
class Box;

// A folder chosen for an album that collides with the library: it is, lies
// in or holds an album folder or a library root.
class FolderOverlapsLibraryException : public std::runtime_error {
 public:
  FolderOverlapsLibraryException(std::string folderPath, std::string overlappedPath);
  const std::string& folderPath() const { return folderPath_; }
  const std::string& overlappedPath() const { return overlappedPath_; }

 private:
  std::string folderPath_;
  std::string overlappedPath_;
};

// An album whose stored folder is gone, where the operation may not make
// it again.
class AlbumDirectoryUnavailableException : public std::runtime_error {
 public:
  AlbumDirectoryUnavailableException(std::string albumId, std::string directoryPath);
  const std::string& albumId() const { return albumId_; }
  const std::string& directoryPath() const { return directoryPath_; }

 private:
  std::string albumId_;
  std::string directoryPath_;
};

// The album an operation created, linked, found or filled.
struct AlbumOperationResult {
  Album album;
};

// Per-item outcomes of a bulk file operation, in input order.
struct AlbumFilesOutcome {
  std::vector<AlbumMediaItem> failed;
  std::vector<AlbumMediaItem> succeeded;
};
struct AlbumFilesTransferOutcome {
  std::map<std::string, std::string> destinationsBySourcePath;
  std::vector<AlbumMediaItem> failed;
  std::vector<AlbumMediaItem> succeeded;
};

// What deleting an album does to its folder: one rule for the question the
// delete dialog asks and for the delete itself.
enum class AlbumFolderFate {
  // Its listed media go, then the folder unless other files are left.
  deleted,
  // A folder linked from outside the albums folder (also through a link
  // inside it): never the library's to delete.
  keptLinkedFromElsewhere,
  // The folder is or holds the albums folder or another album's folder.
  keptHoldsOtherAlbums,
  // A managed album made while another albums folder was configured.
  keptInAnotherLibraryLocation,
};

// How createManagedAlbum makes an album; the defaults make a new own
// album in a new folder.
struct ManagedAlbumOptions {
  bool adoptExistingDirectory = false;
  std::optional<std::string> albumId;
  bool canEditMedia = true;
  bool canManageShare = true;
  std::optional<RecordTime> createdAt;
  std::optional<std::string> deviceFolder;
  std::optional<std::string> directoryName;
  bool isFavorite = false;
  bool isPinned = false;
  bool preserveExactTitle = false;
  bool shared = false;
  std::optional<AlbumShareRole> sharedRole;
  std::optional<RecordTime> updatedAt;
};

// One album row of the account's library, as the sync engine hands it to
// upsertSyncedAlbum.
struct SyncedAlbumRow {
  std::string albumId;
  std::string title;
  bool canEditMedia = true;
  bool canManageShare = true;
  // "camera" or none.
  std::optional<std::string> deviceFolder;
  bool isFavorite = false;
  bool isPinned = false;
  bool shared = false;
  std::optional<AlbumShareRole> sharedRole;
  // Local time.
  RecordTime updatedAt;
};

struct SyncedAlbumUpsertOptions {
  bool preserveExactTitle = false;
  // The ids the sync engine already keeps records of; none adopts nothing.
  std::optional<std::set<std::string>> syncedAlbumIds;
  // Given the adopted album's previous id.
  std::function<void(const std::string& previousId)> onAdoptedAlbum;
  bool overCameraFolder = false;
};

// A local album that took an id of the account's library.
struct AlbumAdoption {
  Album album;
  std::string previousId;
};

// Where the library's folders live, both normalised: the albums folder (the
// configured one, else the platform default) and the private root of
// managed albums in the application support directory.
struct LibraryRoots {
  std::optional<std::string> albumsRoot;
  std::optional<std::string> privateRoot;

  bool operator==(const LibraryRoots&) const = default;
};

// How an album store compares and names folders, and where it learns the
// platform's default albums folder.
struct AlbumRepositoryOptions {
  // The platform's default albums folder; the desktop's pictures folder
  // joined with "Lumarex" when empty.
  std::function<Task<DefaultAlbumsFolderConfiguration>()> defaultFolder;
  // Folder paths compared lower-cased (never on this platform).
  bool caseInsensitivePaths = false;
  // Sanitised names also made safe for Windows file systems.
  bool windowsSafeNames = false;
  // Keeps linked folders outside the albums root in place: deleting their
  // album never deletes them and renaming it never renames them.
  bool keepLinkedFolders = true;
};

// The one album store of the process: the album list and the ids of dropped
// albums (AlbumStore, with the store lock), two media listing caches per
// album, and the operations on albums and their folders. Reads for display
// and the listing caches go without the lock. Everything runs on the loop's
// thread; blocking work goes through the storage backend.
//
// The store lock is not re-entrant: code that runs under it holds a
// `Locked&` and calls only the forms that take one, never a locked
// operation of the same store, which would wait for itself.
class AlbumRepository {
 public:
  // The albums folder the user configured, read at every use; none or a
  // blank text means none.
  using ConfiguredAlbumsFolder = std::function<std::optional<std::string>()>;
  using AlbumsRemoved = std::function<void(const std::vector<std::string>& albumIds)>;

  using Options = AlbumRepositoryOptions;
  using Locked = AlbumStore::Locked;

  AlbumRepository(AppBoxOpener& boxes, std::unique_ptr<AlbumStorageBackend> backend, const Clock& clock,
                  ConfiguredAlbumsFolder configuredAlbumsFolder, Options options = {});
  AlbumRepository(const AlbumRepository&) = delete;
  AlbumRepository& operator=(const AlbumRepository&) = delete;

  AlbumStorageBackend& backend() { return *backend_; }
  MediaViewCountRepository& viewCounts() { return viewCounts_; }
  bool keepsLinkedFolders() const { return options_.keepLinkedFolders; }

  // Called with the ids of albums that a reload dropped, after it wrote.
  void setOnAlbumsRemoved(AlbumsRemoved callback) { onAlbumsRemoved_ = std::move(callback); }

  // --- The store lock. ---

  AlbumStore& store() { return store_; }

  // Runs `action(Locked&)` (returning a Task) once every store operation
  // queued before it has ended; see AlbumStore::withStoreLock.
  template <typename F>
  std::invoke_result_t<F&, Locked&> withStoreLock(F action) {
    return store_.withStoreLock(std::move(action));
  }

  // withStoreLock, but throws AlbumStorePurgedException instead of running
  // `action` when a sign-out purge ran between this call and its turn.
  template <typename F>
  std::invoke_result_t<F&, Locked&> withStoreLockOfThisSession(F action) {
    return store_.withStoreLockOfThisSession(std::move(action));
  }

  // A store operation holds the lock or waits for it. The repository must
  // not go while one does (its last step may still be queued on the loop).
  bool storeBusy() const noexcept { return store_.busy(); }

  // The sign-out purge's first step under the store lock: every
  // session-bound operation called before it is refused from now on.
  void endStoreSession(Locked& locked) { store_.endSession(locked); }
  std::uint64_t storeSession() const { return store_.session(); }

  // --- The album list. ---

  // Rescans every album; under the store lock. Answers the sorted list.
  Task<std::vector<Album>> loadAlbums();
  // Rescans only the albums named (none: all; empty: none).
  Task<std::vector<Album>> reloadAlbums(std::optional<std::set<std::string>> affectedAlbumIds);
  // The reload itself, for code that holds the store lock.
  Task<std::vector<Album>> loadAlbums(Locked&, std::optional<std::set<std::string>> scanOnlyAlbumIds);
  // The stored list in album order, without the lock and without scanning.
  Task<std::vector<Album>> loadPersistedAlbums();

  // Under the store lock: reads the list, hands it to `change` and writes
  // what it returns in album order; none writes nothing, and neither does a
  // change that throws.
  using AlbumListChange = std::function<Task<std::optional<std::vector<Album>>>(std::vector<Album>)>;
  Task<void> mutateAlbums(AlbumListChange change);
  // Replaces the album of that id by `change(album)` and answers the new
  // album; StorageStateError when no album has the id.
  Task<Album> updateAlbumById(std::string albumId, std::function<Album(const Album&)> change);

  // Stores the cover the album view shows, unless nothing would change.
  Task<void> updatePersistedPreviewPath(std::string albumId, std::string previewPath,
                                        std::optional<AlbumAutoCover> autoCover);

  // Pinned first (without a pin time before those with one, then earliest
  // pinned), then newest `updatedAt`, then title lower-cased.
  static std::vector<Album> sortAlbums(std::vector<Album> albums);

  // --- Albums the store dropped, for the sync engine. ---

  Task<std::set<std::string>> loadRemovedAlbumIds() { return store_.loadRemovedAlbumIds(); }
  Task<void> forgetRemovedAlbumIds(std::set<std::string> ids) { return store_.forgetRemovedAlbumIds(std::move(ids)); }

  // --- Media of one album. ---

  // Every item of the album's folder; empty for an unknown album or one
  // without a folder.
  Task<std::vector<AlbumMediaItem>> loadAlbumMedia(std::string albumId);
  // The same as batches while the folder is walked. The store must outlive
  // the listening.
  Stream<std::vector<AlbumMediaItem>> streamAlbumMedia(std::string albumId);

  // --- Listing caches: an acceleration that never fails its caller. ---

  static constexpr std::size_t kMediaCacheHeadSize = 25;
  Task<void> writeMediaCache(std::string albumId, std::vector<AlbumMediaItem> items,
                             std::optional<std::string> sortKey);
  // None when there is no usable entry; a sort key of none accepts any.
  Task<std::optional<std::vector<AlbumMediaItem>>> readMediaCacheAll(std::string albumId,
                                                                     std::optional<std::string> sortKey);
  // The first 25, without the items whose files are gone.
  Task<std::optional<std::vector<AlbumMediaItem>>> readMediaCacheHead(std::string albumId,
                                                                      std::optional<std::string> sortKey);
  Task<void> invalidateMediaPreviewCache(std::string albumId);
  // The caches of every album whose folder holds `path` strictly below it.
  Task<void> invalidateMediaPreviewCacheForPath(std::string path);
  Task<void> invalidateAllMediaPreviewCaches();
  // Drops the caches of albums in both lists whose counts, bytes or newest
  // time changed.
  Task<void> invalidateListingsOfChangedAlbums(const std::vector<Album>& before, const std::vector<Album>& after);

  // --- Roots and folders. ---

  // The normalised albums folder, or none (no home folder, or no path).
  Task<std::optional<std::string>> resolveLocalAlbumsRootPath();
  Task<std::optional<std::string>> libraryRootPath() { return resolveLocalAlbumsRootPath(); }
  // The platform's configuration with the configured folder, when set, as
  // its path.
  Task<DefaultAlbumsFolderConfiguration> resolvedDefaultAlbumsFolderConfiguration();
  Task<LibraryRoots> libraryRoots();
  // The managed root: the albums root, else the private root.
  Task<std::string> requireRepositoryRoot();
  // The album's folder, made when missing: its own, else for a managed
  // album the managed root joined with its id. StorageStateError for any
  // other album without a folder.
  Task<std::string> resolveAlbumDirectory(Album album);
  // The strict form: a stored folder that does not exist throws
  // AlbumDirectoryUnavailableException instead of being made again.
  Task<std::string> existingAlbumDirectory(Album album);
  // The folder that moves, copies and imports write into: a managed album's
  // (made again when missing) or a linked album's existing one (else
  // AlbumDirectoryUnavailableException).
  Task<std::string> folderToWriteInto(Album album);

  std::string foldedFolderPath(std::string_view path) const;
  bool sameFolder(std::string_view a, std::string_view b) const;
  // The folded path equals the folded root or lies inside it.
  bool folderWithin(std::string_view root, std::string_view path) const;
  // A managed, unshared album whose folder lies outside both roots: made
  // while another albums folder was configured.
  bool outsideLibrary(const Album& album, const LibraryRoots& roots) const;
  Task<bool> isFromAnotherLibraryLocation(Album album);
  // True when the album's folder is gone; false when the check fails.
  Task<bool> albumDirectoryMissing(Album album);
  // The album's folder is or holds the albums root, or another album's
  // folder is it or lies in it.
  Task<bool> folderHoldsLibrary(std::vector<Album> albums, Album album);
  // Throws FolderOverlapsLibraryException for a folder that is, lies in or
  // holds an album folder, the camera folder or `root` (a direct child of
  // `root` passes).
  void throwIfFolderOverlapsLibrary(const std::vector<Album>& albums, const std::string& folder,
                                    const std::optional<std::string>& root,
                                    const std::optional<std::string>& cameraFolder) const;
  bool overlapsLibraryFolder(const std::string& path, const std::vector<Album>& albums,
                             const std::optional<std::string>& cameraFolder) const;
  bool isAutoLinkedDefaultFolderAlbum(const Album& album, const std::optional<std::string>& cameraFolder,
                                      const std::optional<std::string>& albumsRoot) const;

  // --- Shared-album folders. ---

  Task<bool> isSharedAlbumFolder(std::string path);
  Task<bool> isMarkedSharedFolder(std::string path);
  bool isNamedForAlbumId(std::string_view path, std::string_view albumId) const;
  Task<void> writeSharedAlbumMarker(std::string folder, std::string albumId);

  // --- Making albums. ---

  // A new empty album in a new folder of the albums root, marked ".nomedia".
  Task<AlbumOperationResult> createEmptyAlbum(std::string title);
  // The linked album of a folder kept elsewhere, existing or new.
  Task<AlbumOperationResult> addLinkedFolder(std::string path);
  // A direct child of the albums root is linked in place; any other folder
  // is copied into a new folder of the managed root.
  Task<AlbumOperationResult> importFolder(std::string sourcePath);
  // The given album when the library may write into it, else a usable own
  // album of that title, else a new managed one.
  Task<Album> ensureOwnImportAlbum(std::string albumId, std::string title);
  // The own album titled "Camera", a managed one first; made when missing.
  Task<Album> ensureDefaultCameraAlbum();
  // A linked album in a new folder of the albums root when there is one,
  // else a managed album.
  Task<Album> createLocalAlbum(std::string title);
  Task<Album> createManagedAlbum(std::string title);
  // Under the store lock: appends the new album to `albums` and writes the
  // list.
  Task<Album> createManagedAlbum(Locked&, std::vector<Album> albums, std::string title,
                                 ManagedAlbumOptions options = {});
  Task<Album> createLinkedAlbumInLocalRoot(std::string title, std::string albumsRoot, bool createNoMediaMarker = false);

  // The albums root; StorageUnsupportedError without one.
  Task<std::string> requireLocalAlbumsRootPath();
  // `title` made unique, ignoring case, among the albums that are not shared.
  static std::string uniqueOwnAlbumTitle(const std::vector<Album>& albums, std::string_view title);
  static bool titleTaken(const std::vector<Album>& albums, std::string_view title);
  // `parent` joined with the folder name of `title`, with " (n)" from 2 on
  // until no folder is there; `currentPath` counts as free.
  Task<std::string> uniqueDirectoryPath(std::string parent, std::string title,
                                        std::optional<std::string> currentPath = std::nullopt);
  Task<void> writeNoMediaMarker(std::string folder);
  static constexpr const char* kNoMediaMarkerName = ".nomedia";

  // --- Purge. ---

  // Under the store lock for its whole run: ends the store session, deletes
  // the folders `files` names and empties the store, keeping only the
  // unshared managed albums of the private root when their folders stay.
  // The store's new state is written in one append.
  Task<void> purgeLocalData(LibraryFilePurge files);
  // The folder a purge may delete for the album: one the library made, or
  // one in the private root; never a folder the user linked.
  Task<std::optional<std::string>> purgeableDirectoryFor(Album album, std::optional<std::string> albumsRoot,
                                                         std::optional<std::string> cameraFolder);
  // Whether `path` (or the real path it resolves to) is or lies inside an
  // album folder or a library root.
  Task<bool> isInsideLibrary(std::string path);

  // --- Editing albums. ---

  // A new title, with the folder renamed to match when it is the library's
  // to rename; covers inside the folder follow it.
  Task<Album> renameAlbum(std::string albumId, std::string title);
  // Drops the album; when folderFate answers `deleted`, its listed media
  // files go, and then its folder unless other files are left in it.
  Task<void> deleteAlbum(std::string albumId);
  // What deleting `album` would do to its folder.
  Task<AlbumFolderFate> folderFate(Album album);
  Task<Album> togglePinned(std::string albumId);
  Task<Album> toggleFavorite(std::string albumId);
  // None clears the chosen cover.
  Task<Album> setAlbumCoverImage(std::string albumId, std::optional<std::string> path);
  // A linked folder outside the albums root: never deleted or renamed.
  Task<bool> keepsFolderInPlace(Album album);
  // Deletes the hidden staging siblings that an interrupted copy or move
  // left in the album folders: each folder under its lock, and only those
  // last changed before this repository was made (none an operation of this
  // run is writing).
  Task<void> sweepLeftoverStagingFiles();
  // Deletes the library's own marker files and those that file browsers
  // leave, then the folder when nothing else is left; answers whether the
  // folder is gone.
  // Removes the subfolders of `folder` that are empty once its media went,
  // deepest first.
  Task<void> removeEmptiedSubfolders(std::string folder);
  Task<bool> removeAlbumDirectorySparingForeignFiles(std::string folder);
  static constexpr std::array<const char*, 5> kSparedMarkerNames{".nomedia", ".lumarex-shared", ".DS_Store",
                                                                 "Thumbs.db", "desktop.ini"};

  // --- Media files in album folders. ---

  using Progress = std::function<void(std::size_t done, std::size_t total)>;

  // Writes the assets into the album (or a new album titled
  // `newAlbumTitle`), each under a free name; the first failure ends it,
  // the files written before it stay.
  Task<AlbumOperationResult> importFiles(std::vector<ImportedAsset> assets, std::string albumId,
                                         std::optional<std::string> newAlbumTitle = std::nullopt, bool refresh = true);
  // One capture into the album, or the camera album when the album is
  // absent or outside the library; a file of the same name and length
  // already there is not copied again.
  Task<AlbumOperationResult> addCameraCapture(ImportedAsset asset, std::optional<std::string> albumId);
  Task<std::string> copyLocalFileToAlbum(AlbumMediaItem item, std::string albumId);
  Task<std::string> moveLocalFileToAlbum(AlbumMediaItem item, std::string albumId);
  Task<AlbumFilesOutcome> copyLocalFilesToAlbum(std::vector<AlbumMediaItem> items, Progress onProgress,
                                                std::string albumId);
  Task<AlbumFilesTransferOutcome> moveLocalFilesToAlbum(std::vector<AlbumMediaItem> items, Progress onProgress,
                                                        std::string albumId);
  Task<void> deleteLocalFile(std::string path, bool allowUserConsent = false);
  Task<AlbumFilesOutcome> deleteLocalFiles(std::vector<AlbumMediaItem> items, Progress onProgress = {});
  // The file that placing `fileName` without a suffix would have made.
  Task<std::optional<std::string>> existingFilePathInAlbum(std::string albumId, std::string fileName);
  // True when the album's folder holds a file of the asset's name and
  // length.
  Task<bool> holdsSameFile(Album album, ImportedAsset asset);

  // --- Placing files for sync. ---
  // Each write goes through a hidden sibling in the album folder, so a file
  // under its final name is always whole.

  // Moves a file into the album under a free name; answers the new path.
  Task<std::string> moveFileForSync(std::string fileName, std::string localPath, std::string albumId);
  // Copies `sourcePath` into the album under a free name; answers the final
  // path. A missing folder is made only when `mayCreateFolder`.
  Task<std::string> copyFileIntoAlbum(localtime::Moment updatedAt, std::string albumId, bool mayCreateFolder,
                                      std::string fileName, std::string sourcePath);
  // New content for a file in place; a failure keeps the old content.
  Task<void> replaceLocalFile(std::string sourcePath, std::string targetPath);
  // True when the local file carries the name placing the synced file would
  // have given it, " (n)" suffix included.
  bool holdsSyncedFileName(std::string_view localPath, std::string_view syncedName) const;

  // Runs `action` once every write queued before it on the same folder has
  // ended; see FolderLocks.
  template <typename F>
  std::invoke_result_t<F&> withDirectoryLock(const std::string& folder, F action) {
    return folderLocks_.run(foldedFolderPath(folder), std::move(action));
  }
  // Copies `source` (or `bytes`) into `folder` under the sanitised, fitted
  // name, with " (n)" from 2 on when it is taken, and answers the path. A
  // file at the chosen name is never replaced, also one made during the
  // copy. Call under the folder's lock.
  Task<std::string> copyIntoFolder(std::string folder, std::string name, std::optional<std::string> source,
                                   std::optional<std::string> bytes);

  // --- Media edits. ---
  // Each edit reads the item (a HEIF file through its display proxy),
  // changes the bytes on a worker and writes the result over the file
  // (through its staged sibling) or as a new file beside it, under the
  // folder lock. Failures are MediaTransformException: unreadable input,
  // tooLarge above 80,000,000 pixels, notAllowed when the write fails.

  // The display proxy of a HEIF file, or none; without one HEIF files are
  // edited from their own bytes.
  using DisplayPathResolver = std::function<Task<std::optional<std::string>>(std::string path)>;
  void setDisplayPathResolver(DisplayPathResolver resolver) { displayPathOf_ = std::move(resolver); }

  // The bytes to edit or show; none when missing, unreadable or empty.
  Task<std::optional<std::string>> readMediaBytes(AlbumMediaItem item);
  // The size as shown (orientation applied), or none.
  Task<std::optional<MediaPixelSize>> readMediaPixelSize(AlbumMediaItem item);
  Task<AlbumMediaTransformOutcome> resizeMediaItem(AlbumMediaItem item, int width, int height, bool intoNewImage);
  Task<AlbumMediaTransformOutcome> cropMediaItem(AlbumMediaItem item, int x, int y, int width, int height,
                                                 bool intoNewImage);
  Task<AlbumMediaTransformOutcome> transformMediaItem(AlbumMediaItem item, MediaTransform transform, bool intoNewImage);
  // The first free "name_n.ext" (n from 2) in the item's folder, fitted to
  // 255 bytes; the plain name is never answered.
  Task<std::string> suffixedDestinationPath(AlbumMediaItem item, std::string fileName);

  // --- Album operations of the sync engine. ---
  // Each runs under the store lock of the session it was called in and
  // fails with AlbumStorePurgedException after a sign-out purge. A re-keyed
  // album takes its view counts along; the settings and the sync engine's
  // records that name the old id are the caller's to carry.

  // Creates, adopts or updates the local album of one album row.
  Task<Album> upsertSyncedAlbum(SyncedAlbumRow row, SyncedAlbumUpsertOptions options = {});
  // A never-synced own album of the same title takes the account's id.
  Task<std::optional<AlbumAdoption>> rekeyAlbumByTitle(std::set<std::string> syncedAlbumIds, std::string albumId,
                                                       std::string title);
  // The one never-synced own album whose folder is named for the title takes
  // the account's id, unless its title is one of `otherTitles` (trimmed,
  // lower-cased).
  Task<std::optional<AlbumAdoption>> rekeyAlbumByFolderName(std::set<std::string> syncedAlbumIds, std::string albumId,
                                                            std::set<std::string> otherTitles, std::string title);
  // None when no album has the id.
  Task<std::optional<Album>> rekeyAlbum(std::string albumId, std::string newId);
  // The owner's folder under the displaced album's identity; none when the
  // two do not qualify or the displaced folder still holds media.
  Task<std::optional<Album>> mergeDisplacedAlbum(std::string displacedAlbumId, std::string ownerAlbumId);
  // The album over the system camera folder takes the account's id.
  Task<std::optional<AlbumAdoption>> linkCameraFolderAlbum(std::string albumId, std::set<std::string> syncedAlbumIds,
                                                           std::string title);
  // Album id to "camera" or none.
  Task<void> recordDeviceFolders(std::map<std::string, std::optional<std::string>> deviceFolders);
  // Drops the album deleted on the service; a managed folder goes only as
  // far as it holds nothing but marker files.
  Task<void> deleteSyncedAlbum(std::string albumId);
  // Removes the shared-album folders of the managed root that no album
  // names, sparing every file that is not a marker; answers the folders
  // really removed.
  Task<std::vector<std::string>> deleteOrphanedSharedAlbumFolders();
  // Whether the album's missing folder may be made again for a download.
  Task<bool> albumFolderMayBeMadeAgain(Album album);
  // The platform's camera folder, normalised; never known on this platform.
  Task<std::optional<std::string>> systemCameraFolderPath();

  // --- Names. ---

  std::string sanitizeFileName(std::string_view name) const;
  std::string sanitizeDirectoryName(std::string_view title) const;
  static std::string uniqueAlbumTitle(const std::vector<Album>& albums, std::string_view title);

  static constexpr const char* kBoxName = AlbumStore::kBoxName;
  static constexpr const char* kRecordsKey = AlbumStore::kRecordsKey;
  static constexpr const char* kRemovedAlbumIdsKey = AlbumStore::kRemovedAlbumIdsKey;
  static constexpr const char* kMediaPreviewPrefix = "mediaPreview::";
  static constexpr const char* kMediaOrderPrefix = "mediaOrder::";
  static constexpr const char* kSharedMarkerName = ".lumarex-shared";
  // Folder scans at once: four for rescans, eight for new folders.
  static constexpr std::size_t kConcurrentRescans = 4;
  static constexpr std::size_t kConcurrentDiscoveryScans = 8;

 private:
  Task<std::shared_ptr<Box>> openBox() { return store_.openBox(); }
  Task<std::vector<Album>> readAlbums() { return store_.read(); }
  Task<void> writeAlbums(Locked& locked, const std::vector<Album>& albums) { return store_.write(locked, albums); }
  Task<std::optional<std::vector<AlbumMediaItem>>> readMediaCache(std::string key, std::optional<std::string> sortKey,
                                                                  bool checkFiles);
  Task<std::optional<std::string>> albumFolderFor(const std::string& albumId);
  Task<Album> storedAlbum(const std::string& albumId);
  std::optional<Album> linkedAlbumAt(const std::vector<Album>& albums, const std::string& path) const;
  Task<std::optional<std::string>> unclaimedDirectoryForTitle(const std::vector<Album>& albums, std::string name,
                                                              std::string root);
  static std::string newAlbumId();
  // Sync-facing steps, run under the store lock.
  Task<Album> rekeyAt(Locked&, std::vector<Album> albums, std::size_t index, std::string newId);
  Task<std::optional<std::size_t>> neverSyncedClaimantOfNaturalFolder(const std::vector<Album>& albums,
                                                                      const std::set<std::string>& syncedAlbumIds,
                                                                      const std::string& title);
  Task<std::optional<Album>> repairSharedFolderTakenAsOwn(Locked&, std::vector<Album> albums,
                                                          const SyncedAlbumRow& row);
  Task<Album> upsertSyncedAlbum(Locked&, SyncedAlbumRow row, SyncedAlbumUpsertOptions options);
  std::string folderIdentity(std::string_view name) const;
  bool isOverFolder(const Album& album, const std::optional<std::string>& folder) const;

  Task<AlbumFilesTransferOutcome> copyFilesIntoAlbum(std::vector<AlbumMediaItem> items, Progress onProgress,
                                                     std::string albumId);
  Task<std::optional<Album>> persistManagedAlbumImportMetadata(std::string albumId, localtime::Moment time,
                                                               std::optional<std::string> previewPath);
  // The replace sibling of `target`.
  static std::string stagingPathFor(const std::string& target);
  Task<void> commitStaged(std::string staged, std::string target);
  // Moves `source` into `folder` under a free name chosen under the folder
  // lock; answers the new path.
  Task<std::string> moveIntoFolder(std::string source, std::string folder, std::string name);

  using ImageEditRun =
      std::function<Task<std::optional<MediaTransformResult>>(std::string bytes, std::optional<std::string> exif)>;
  Task<AlbumMediaTransformOutcome> editMediaItem(AlbumMediaItem item, bool intoNewImage, ImageEditRun edit);
  Task<std::optional<std::string>> fallbackExifFor(const AlbumMediaItem& item);
  Task<AlbumMediaTransformOutcome> writeTransformed(bool intoNewImage, AlbumMediaItem item,
                                                    MediaTransformResult result);

  Task<void> backfillSharedAlbumMarkers(const std::vector<Album>& albums);
  Task<std::vector<Album>> synchronizeDefaultLinkedAlbums(std::vector<Album> albums);
  Task<std::vector<Album>> refreshAlbums(std::vector<Album> albums,
                                         const std::optional<std::set<std::string>>& scanOnlyAlbumIds);
  Task<Album> refreshAlbum(Album album);
  Task<std::pair<std::optional<std::string>, std::optional<AlbumAutoCover>>> resolvePreviewPath(
      const Album& album, const AlbumDirectoryStats& stats);
  Album buildAlbum(const std::string& directoryPath, const std::string& id, const AlbumDirectoryStats& stats,
                   AlbumStorageType storageType, const std::string& title) const;
  localtime::Moment now() const;

  std::unique_ptr<AlbumStorageBackend> backend_;
  MediaViewCountRepository viewCounts_;
  const Clock& clock_;
  ConfiguredAlbumsFolder configuredAlbumsFolder_;
  Options options_;
  AlbumsRemoved onAlbumsRemoved_;
  AlbumStore store_;
  FolderLocks folderLocks_;
  // File times are the file system's: compared with the wall clock, not the
  // injected one.
  std::chrono::system_clock::time_point madeAt_ = std::chrono::system_clock::now();
  DisplayPathResolver displayPathOf_;
};

}  // namespace lumarex
