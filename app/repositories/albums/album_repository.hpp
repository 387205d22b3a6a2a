/*
 * Turns calls about albums, their folders and their media files into calls on the piece that does
 * the work, moving the arguments along and returning the piece's answer unchanged. No album data
 * is held at this level: the operations share one store, one set of folder rules, one listing
 * cache and one backend, bundled in `parts_`. Some operations come in two forms, one for callers
 * without the store lock and one that takes a `Locked&`. A caller that must read, decide and write
 * in one go enters through `withStoreLock` and uses the second form inside.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/clock.hpp"
#include "core/stream.hpp"
#include "core/task.hpp"
#include "media/image/media_pixel_size.hpp"
#include "media/image/media_transform.hpp"
#include "models/album.hpp"
#include "models/album_media_item.hpp"
#include "models/imported_asset.hpp"
#include "models/library_file_purge.hpp"
#include "models/shared_media_items.hpp"
#include "repositories/albums/album_creation.hpp"
#include "repositories/albums/album_deletion.hpp"
#include "repositories/albums/album_edits.hpp"
#include "repositories/albums/album_folder_rules.hpp"
#include "repositories/albums/album_import.hpp"
#include "repositories/albums/album_list.hpp"
#include "repositories/albums/album_listing_cache.hpp"
#include "repositories/albums/album_loading.hpp"
#include "repositories/albums/album_media_edits.hpp"
#include "repositories/albums/album_media_transform_outcome.hpp"
#include "repositories/albums/album_parts.hpp"
#include "repositories/albums/album_purge.hpp"
#include "repositories/albums/album_rename.hpp"
#include "repositories/albums/album_storage_backend.hpp"
#include "repositories/albums/album_storage_errors.hpp"
#include "repositories/albums/album_store.hpp"
#include "repositories/albums/album_sync_files.hpp"
#include "repositories/albums/synced_album_upserts.hpp"
#include "repositories/media_view_count_repository.hpp"

namespace lumarex {

// A declaration is enough here, since the constructor only names the type in a reference.
class AppBoxOpener;

// The one album store of the process, as its callers see it: a facade over
// the pieces it builds and owns. The store (AlbumStore: the album list, the
// ids of dropped albums and the store lock), the folder rules
// (AlbumFolderRules), the listing cache (AlbumListingCache) and one operation
// object per kind of change, each in its own file: loading, creation,
// rename, deletion, edits, import of files, media edits, purge, and the
// sync engine's upserts and file placement. Every call here hands on to
// one of them. Everything runs on the loop's thread; blocking work goes
// through the storage backend.
//
// Code that runs under the store lock holds an `AlbumStore::Locked&` and
// calls only the forms that take one, never a locked operation of the same
// store, which would wait for itself.
class AlbumRepository {
 public:
  using ConfiguredAlbumsFolder = AlbumFolderRules::ConfiguredAlbumsFolder;
  using AlbumsRemoved = AlbumLoading::AlbumsRemoved;
  using Options = AlbumRepositoryOptions;
  using Locked = AlbumStore::Locked;
  using Progress = AlbumImport::Progress;
  using DisplayPathResolver = AlbumMediaEdits::DisplayPathResolver;
  using AlbumListChange = lumarex::AlbumListChange;

  // `boxes` and `clock` are handed on by reference, so keep both alive as long as the repository.
  // `backend` becomes the repository's own and must not be null, for pieces are built on
  // `*backend_`. `configuredAlbumsFolder` is a callback rather than a path: it is asked when the
  // folder configuration is resolved, so a changed setting counts without building a new
  // repository.
  AlbumRepository(AppBoxOpener& boxes, std::unique_ptr<AlbumStorageBackend> backend, const Clock& clock,
                  ConfiguredAlbumsFolder configuredAlbumsFolder, Options options = {});
  // The pieces refer to their siblings inside this object, so a copy would work on the store and
  // backend of the original. Deleting the copy also leaves the class without a move, which would
  // break the same references.
  AlbumRepository(const AlbumRepository&) = delete;
  AlbumRepository& operator=(const AlbumRepository&) = delete;

  // Ownership stays here; the reference is good only as long as the repository lives.
  AlbumStorageBackend& backend() { return *backend_; }
  MediaViewCountRepository& viewCounts() { return viewCounts_; }
  // Asks the folder rules, which were given the options at construction; the repository keeps no
  // copy of its own.
  bool keepsLinkedFolders() const { return folders_.options().keepLinkedFolders; }

  // The pieces, for code that works with one of them.
  AlbumStore& store() { return store_; }
  AlbumFolderRules& folders() { return folders_; }
  AlbumListingCache& listings() { return listings_; }

  // Called with the ids of albums that a reload dropped, after it wrote.
  void setOnAlbumsRemoved(AlbumsRemoved callback) { loading_.setOnAlbumsRemoved(std::move(callback)); }

  // --- The store lock; see AlbumStore. ---

  template <typename F>
  std::invoke_result_t<F&, Locked&> withStoreLock(F action) {
    // The result type is that of the action itself, so an action that returns a task makes this
    // return one too, to be awaited. The `Locked&` handed to the action is its proof of holding
    // the lock and must not be kept beyond it.
    return store_.withStoreLock(std::move(action));
  }
  template <typename F>
  std::invoke_result_t<F&, Locked&> withStoreLockOfThisSession(F action) {
    return store_.withStoreLockOfThisSession(std::move(action));
  }
  // A store operation holds the lock or waits for it. The repository must
  // not go while one does (its last step may still be queued on the loop).
  bool storeBusy() const noexcept { return store_.busy(); }
  // Takes the `Locked&` so that only code holding the lock can end the session.
  void endStoreSession(const Locked& locked) { store_.endSession(locked); }
  std::uint64_t storeSession() const { return store_.session(); }

  // --- The album list (AlbumLoading, album_list.hpp). ---

  // Rescans every album; under the store lock. Answers the sorted list.
  Task<std::vector<Album>> loadAlbums() { return loading_.reload(std::nullopt); }
  // Rescans only the albums named (none: all; empty: none).
  Task<std::vector<Album>> reloadAlbums(std::optional<std::set<std::string>> affectedAlbumIds) {
    return loading_.reload(std::move(affectedAlbumIds));
  }
  // For callers already under the lock, which the forms above would wait for without end. The ids
  // mean the same as there: no set scans all albums, an empty set scans none.
  Task<std::vector<Album>> loadAlbums(const Locked& locked, std::optional<std::set<std::string>> scanOnlyAlbumIds) {
    return loading_.reload(locked, std::move(scanOnlyAlbumIds));
  }
  Task<std::vector<Album>> loadPersistedAlbums() { return loading_.loadPersisted(); }
  // `lumarex::` is needed: inside the class the plain name finds this member, not the free
  // function that works on the store. The same goes for `updateAlbumById` and `sortAlbums`.
  Task<void> mutateAlbums(AlbumListChange change) { return lumarex::mutateAlbums(store_, std::move(change)); }
  // `change` is a plain function, not a coroutine: it gets the record as const and answers a new
  // one. It cannot await, so whatever it needs from disk must be read before this call.
  Task<Album> updateAlbumById(std::string albumId, std::function<Album(const Album&)> change) {
    return lumarex::updateAlbumById(store_, std::move(albumId), std::move(change));
  }
  Task<void> updatePersistedPreviewPath(std::string albumId, std::string previewPath,
                                        std::optional<AlbumAutoCover> autoCover) {
    return edits_.updatePersistedPreviewPath(std::move(albumId), std::move(previewPath), std::move(autoCover));
  }
  // Static and by value: it needs nothing from the store, and a caller that moves its list in pays
  // for no copy.
  static std::vector<Album> sortAlbums(std::vector<Album> albums) { return lumarex::sortAlbums(std::move(albums)); }
  // Ids that a reload wrote down when it dropped their albums. Hand an id to
  // `forgetRemovedAlbumIds` only once its removal has been dealt with, as the album list itself no
  // longer shows that the album was there.
  Task<std::set<std::string>> loadRemovedAlbumIds() { return store_.loadRemovedAlbumIds(); }
  Task<void> forgetRemovedAlbumIds(std::set<std::string> ids) { return store_.forgetRemovedAlbumIds(std::move(ids)); }

  // The id is taken by value and moved on, because the task may still be running when the caller's
  // own string is gone.
  Task<std::vector<AlbumMediaItem>> loadAlbumMedia(std::string albumId) {
    return loading_.loadAlbumMedia(std::move(albumId));
  }
  // Each value of the stream is a whole list, not a single item.
  Stream<std::vector<AlbumMediaItem>> streamAlbumMedia(std::string albumId) {
    return loading_.streamAlbumMedia(std::move(albumId));
  }
  Task<void> sweepLeftoverStagingFiles() { return loading_.sweepLeftoverStagingFiles(); }

  // --- Listing caches (AlbumListingCache). ---

  static constexpr std::size_t kMediaCacheHeadSize = AlbumListingCache::kHeadSize;
  Task<void> writeMediaCache(std::string albumId, SharedMediaItems items, std::optional<std::string> sortKey) {
    return listings_.write(std::move(albumId), std::move(items), std::move(sortKey));
  }
  // An unset answer is not an empty list: the first says that the cache has nothing to offer, the
  // second that it holds a listing without items. Test the optional before looking at the size.
  Task<std::optional<std::vector<AlbumMediaItem>>> readMediaCacheAll(std::string albumId,
                                                                     std::optional<std::string> sortKey) {
    return listings_.readAll(std::move(albumId), std::move(sortKey));
  }
  Task<std::optional<std::vector<AlbumMediaItem>>> readMediaCacheHead(std::string albumId,
                                                                      std::optional<std::string> sortKey) {
    return listings_.readHead(std::move(albumId), std::move(sortKey));
  }
  Task<void> invalidateMediaPreviewCache(std::string albumId) { return listings_.forget(std::move(albumId)); }
  Task<void> invalidateMediaPreviewCacheForPath(std::string path) { return listings_.forgetForPath(std::move(path)); }
  Task<void> invalidateAllMediaPreviewCaches() { return listings_.forgetAll(); }
  // Both lists come by reference, so they must stay alive and unchanged until the task has
  // finished; awaiting it at once, as the reload does, is enough. `before` must be the list as it
  // was read, not one already edited, or a change goes unseen.
  Task<void> invalidateListingsOfChangedAlbums(const std::vector<Album>& before, const std::vector<Album>& after) {
    return listings_.forgetChanged(before, after);
  }

  // --- Roots and folders (AlbumFolderRules). ---

  Task<std::optional<std::string>> resolveLocalAlbumsRootPath() { return folders_.resolveLocalAlbumsRootPath(); }
  // The same answer under a second name. It covers the albums folder alone; `libraryRoots` also
  // answers the private root.
  Task<std::optional<std::string>> libraryRootPath() { return folders_.resolveLocalAlbumsRootPath(); }
  // A configured folder that is not blank replaces only the path; whether the platform supports an
  // albums folder still comes from the default.
  Task<DefaultAlbumsFolderConfiguration> resolvedDefaultAlbumsFolderConfiguration() {
    return folders_.resolvedDefaultAlbumsFolderConfiguration();
  }
  // Either root may be unset in the answer, so test each before use.
  Task<LibraryRoots> libraryRoots() { return folders_.libraryRoots(); }
  Task<std::string> requireRepositoryRoot() { return folders_.requireRepositoryRoot(); }
  Task<std::string> requireLocalAlbumsRootPath() { return folders_.requireLocalAlbumsRootPath(); }
  Task<std::string> resolveAlbumDirectory(Album album) { return folders_.resolveAlbumDirectory(std::move(album)); }
  Task<std::string> existingAlbumDirectory(Album album) { return folders_.existingAlbumDirectory(std::move(album)); }
  Task<std::string> folderToWriteInto(Album album) { return folders_.folderToWriteInto(std::move(album)); }
  // For comparing only: the folded form may be spelled differently from the folder on disk. Open
  // files by the path as it was given.
  std::string foldedFolderPath(std::string_view path) const { return folders_.foldedFolderPath(path); }
  bool sameFolder(std::string_view a, std::string_view b) const { return folders_.sameFolder(a, b); }
  // True for the root itself too: `/a/Albums` is within `/a/Albums`. The root comes first; swapped
  // arguments compile and ask the opposite question.
  bool folderWithin(std::string_view root, std::string_view path) const { return folders_.folderWithin(root, path); }
  // Takes the roots from the caller, so a loop over many albums resolves them once.
  // `isFromAnotherLibraryLocation` resolves them anew for its one album.
  bool outsideLibrary(const Album& album, const LibraryRoots& roots) const {
    return folders_.outsideLibrary(album, roots);
  }
  Task<bool> isFromAnotherLibraryLocation(Album album) {
    return folders_.isFromAnotherLibraryLocation(std::move(album));
  }
  // False does not prove that the folder is there: it is also the answer for an album without a
  // path and for a check that failed.
  Task<bool> albumDirectoryMissing(Album album) { return folders_.albumDirectoryMissing(std::move(album)); }
  // Judges by the list it is given and does not read the store, so pass a current one, best read
  // under the lock that also covers what is done with the answer.
  Task<bool> folderHoldsLibrary(std::vector<Album> albums, Album album) {
    return folders_.folderHoldsLibrary(std::move(albums), std::move(album));
  }
  Task<bool> keepsFolderInPlace(Album album) { return folders_.keepsFolderInPlace(std::move(album)); }
  // Returns normally when the folder is free and throws `FolderOverlapsLibraryException` when it
  // is not. It looks nothing up: resolve the root and the camera folder beforehand; one left unset
  // is not compared.
  void throwIfFolderOverlapsLibrary(const std::vector<Album>& albums, const std::string& folder,
                                    const std::optional<std::string>& root,
                                    const std::optional<std::string>& cameraFolder) const {
    folders_.throwIfFolderOverlapsLibrary(albums, folder, root, cameraFolder);
  }
  Task<std::optional<std::string>> systemCameraFolderPath() { return folders_.systemCameraFolderPath(); }
  Task<std::string> uniqueDirectoryPath(std::string parent, std::string title,
                                        std::optional<std::string> currentPath = std::nullopt) {
    return folders_.uniqueDirectoryPath(std::move(parent), std::move(title), std::move(currentPath));
  }
  Task<bool> isSharedAlbumFolder(std::string path) { return folders_.isSharedAlbumFolder(std::move(path)); }
  // The action is called without arguments and gets no `Locked&`: holding a folder's lock does not
  // mean holding the store lock.
  template <typename F>
  std::invoke_result_t<F&> withDirectoryLock(const std::string& folder, F action) {
    return folders_.withDirectoryLock(folder, std::move(action));
  }
  // The content is given as a file at `source` or as `bytes`. Both are optional by type, so the
  // compiler does not notice a call that fills neither.
  Task<std::string> copyIntoFolder(std::string folder, std::string name, std::optional<std::string> source,
                                   std::optional<std::string> bytes) {
    return folders_.copyIntoFolder(std::move(folder), std::move(name), std::move(source), std::move(bytes));
  }
  std::string sanitizeFileName(std::string_view name) const { return folders_.sanitizeFileName(name); }
  std::string sanitizeDirectoryName(std::string_view title) const { return folders_.sanitizeDirectoryName(title); }
  // The title is unique only for the list handed in. Read the list and write the album under one
  // store lock, or another operation may take the title in between.
  static std::string uniqueAlbumTitle(const std::vector<Album>& albums, std::string_view title) {
    return uniqueTitleAmong(albums, title);
  }
  static constexpr auto kSparedMarkerNames = AlbumFolderRules::kSparedMarkerNames;
  // Name of the file inside a shared album's folder whose text is the album's id; the
  // shared-folder test compares that id with the folder's name.
  static constexpr const char* kSharedMarkerName = AlbumFolderRules::kSharedMarkerName;
  static constexpr const char* kNoMediaMarkerName = AlbumFolderRules::kNoMediaMarkerName;

  // --- Making albums (AlbumCreation). ---

  Task<AlbumOperationResult> createEmptyAlbum(std::string title) {
    return creation_.createEmptyAlbum(std::move(title));
  }
  Task<AlbumOperationResult> addLinkedFolder(std::string path) { return creation_.addLinkedFolder(std::move(path)); }
  Task<AlbumOperationResult> importFolder(std::string sourcePath) {
    return creation_.importFolder(std::move(sourcePath));
  }
  Task<Album> ensureOwnImportAlbum(std::string albumId, std::string title) {
    return creation_.ensureOwnImportAlbum(std::move(albumId), std::move(title));
  }
  Task<Album> ensureDefaultCameraAlbum() { return creation_.ensureDefaultCameraAlbum(); }
  Task<Album> createLocalAlbum(std::string title) { return creation_.createLocalAlbum(std::move(title)); }
  Task<Album> createManagedAlbum(std::string title) { return creation_.createManagedAlbum(std::move(title)); }
  // Pass the list read under this same lock. One read before the lock was taken may lack an album
  // added since, and the new title would be chosen against old data.
  Task<Album> createManagedAlbum(const Locked& locked, std::vector<Album> albums, std::string title,
                                 ManagedAlbumOptions options = {}) {
    return creation_.createManagedAlbum(locked, std::move(albums), std::move(title), std::move(options));
  }
  static std::string uniqueOwnAlbumTitle(const std::vector<Album>& albums, std::string_view title) {
    return AlbumCreation::uniqueOwnAlbumTitle(albums, title);
  }

  // --- Editing and deleting albums (AlbumRename, AlbumDeletion, AlbumEdits). ---

  Task<Album> renameAlbum(std::string albumId, std::string title) {
    // Takes the store lock itself when it writes the record, so it must not be awaited by code
    // that already holds it.
    return rename_.run(std::move(albumId), std::move(title));
  }
  Task<void> deleteAlbum(std::string albumId) { return deletion_.deleteAlbum(std::move(albumId)); }
  Task<AlbumFolderFate> folderFate(Album album) { return deletion_.folderFate(std::move(album)); }
  Task<Album> togglePinned(std::string albumId) { return edits_.togglePinned(std::move(albumId)); }
  Task<Album> toggleFavorite(std::string albumId) { return edits_.toggleFavorite(std::move(albumId)); }
  Task<Album> setAlbumCoverImage(std::string albumId, std::optional<std::string> path) {
    return edits_.setAlbumCoverImage(std::move(albumId), std::move(path));
  }

  // --- Purge (AlbumPurge). ---

  Task<void> purgeLocalData(LibraryFilePurge files, std::map<std::string, std::string> carriedIds = {}) {
    return purge_.purgeLocalData(files, std::move(carriedIds));
  }
  Task<std::map<std::string, std::string>> loadCarriedAlbumIds() { return store_.loadCarriedAlbumIds(); }
  Task<void> forgetCarriedAlbumIds() { return store_.forgetCarriedAlbumIds(); }
  Task<bool> isInsideLibrary(std::string path) { return purge_.isInsideLibrary(std::move(path)); }

  // --- Media files in album folders (AlbumImport). ---

  Task<AlbumOperationResult> importFiles(std::vector<ImportedAsset> assets, std::string albumId,
                                         std::optional<std::string> newAlbumTitle = std::nullopt, bool refresh = true) {
    return import_.importFiles(std::move(assets), std::move(albumId), std::move(newAlbumTitle), refresh);
  }
  Task<AlbumOperationResult> addCameraCapture(ImportedAsset asset, std::optional<std::string> albumId) {
    return import_.addCameraCapture(std::move(asset), std::move(albumId));
  }
  Task<std::string> copyLocalFileToAlbum(AlbumMediaItem item, std::string albumId) {
    return import_.copyLocalFileToAlbum(std::move(item), std::move(albumId));
  }
  Task<std::string> moveLocalFileToAlbum(AlbumMediaItem item, std::string albumId) {
    return import_.moveLocalFileToAlbum(std::move(item), std::move(albumId));
  }
  // `onProgress` is moved into the operation, so whatever it captures must live until the task has
  // finished, not just until this call returns.
  Task<AlbumFilesOutcome> copyLocalFilesToAlbum(std::vector<AlbumMediaItem> items, Progress onProgress,
                                                std::string albumId) {
    return import_.copyLocalFilesToAlbum(std::move(items), std::move(onProgress), std::move(albumId));
  }
  Task<AlbumFilesTransferOutcome> moveLocalFilesToAlbum(std::vector<AlbumMediaItem> items, Progress onProgress,
                                                        std::string albumId) {
    return import_.moveLocalFilesToAlbum(std::move(items), std::move(onProgress), std::move(albumId));
  }
  // `allowUserConsent` is off by default, so a caller that wants the user to be asked has to say
  // so.
  Task<void> deleteLocalFile(std::string path, bool allowUserConsent = false) {
    return import_.deleteLocalFile(std::move(path), allowUserConsent);
  }
  Task<AlbumFilesOutcome> deleteLocalFiles(std::vector<AlbumMediaItem> items, Progress onProgress = {}) {
    return import_.deleteLocalFiles(std::move(items), std::move(onProgress));
  }
  Task<std::optional<std::string>> existingFilePathInAlbum(std::string albumId, std::string fileName) {
    return import_.existingFilePathInAlbum(std::move(albumId), std::move(fileName));
  }
  Task<bool> holdsSameFile(Album album, ImportedAsset asset) {
    return import_.holdsSameFile(std::move(album), std::move(asset));
  }

  // --- Placing files for sync (AlbumSyncFiles). ---

  Task<std::string> moveFileForSync(std::string fileName, std::string localPath, std::string albumId) {
    return syncFiles_.moveFileForSync(std::move(fileName), std::move(localPath), std::move(albumId));
  }
  // The source path comes last here, while `replaceLocalFile` below takes it first.
  Task<std::string> copyFileIntoAlbum(localtime::Moment updatedAt, std::string albumId, bool mayCreateFolder,
                                      std::string fileName, std::string sourcePath) {
    return syncFiles_.copyFileIntoAlbum(updatedAt, std::move(albumId), mayCreateFolder, std::move(fileName),
                                        std::move(sourcePath));
  }
  Task<void> replaceLocalFile(std::string sourcePath, std::string targetPath) {
    return syncFiles_.replaceLocalFile(std::move(sourcePath), std::move(targetPath));
  }
  bool holdsSyncedFileName(std::string_view localPath, std::string_view syncedName) const {
    return syncFiles_.holdsSyncedFileName(localPath, syncedName);
  }

  // --- Media edits (AlbumMediaEdits). ---

  void setDisplayPathResolver(DisplayPathResolver resolver) { mediaEdits_.setDisplayPathResolver(std::move(resolver)); }
  // The optional keeps an item that gave no bytes apart from an empty file, so test it before
  // using the text.
  Task<std::optional<std::string>> readMediaBytes(AlbumMediaItem item) {
    return mediaEdits_.readMediaBytes(std::move(item));
  }
  Task<std::optional<MediaPixelSize>> readMediaPixelSize(AlbumMediaItem item) {
    return mediaEdits_.readMediaPixelSize(std::move(item));
  }
  Task<AlbumMediaTransformOutcome> resizeMediaItem(AlbumMediaItem item, int width, int height, bool intoNewImage) {
    return mediaEdits_.resizeMediaItem(std::move(item), width, height, intoNewImage);
  }
  // Corner first, then size. All four are plain ints, so a swapped pair compiles and cuts out
  // another area.
  Task<AlbumMediaTransformOutcome> cropMediaItem(AlbumMediaItem item, int x, int y, int width, int height,
                                                 bool intoNewImage) {
    return mediaEdits_.cropMediaItem(std::move(item), x, y, width, height, intoNewImage);
  }
  Task<AlbumMediaTransformOutcome> transformMediaItem(AlbumMediaItem item, MediaTransform transform,
                                                      bool intoNewImage) {
    return mediaEdits_.transformMediaItem(std::move(item), transform, intoNewImage);
  }
  Task<std::string> suffixedDestinationPath(AlbumMediaItem item, std::string fileName) {
    return mediaEdits_.suffixedDestinationPath(std::move(item), std::move(fileName));
  }

  // --- Album operations of the sync engine (SyncedAlbumUpserts). ---

  Task<Album> upsertSyncedAlbum(SyncedAlbumRow row, SyncedAlbumUpsertOptions options = {}) {
    return sync_.upsertSyncedAlbum(std::move(row), std::move(options));
  }
  // An unset answer means that no album was taken over, which is an ordinary result and not a
  // failure.
  Task<std::optional<AlbumAdoption>> rekeyAlbumByTitle(std::set<std::string> syncedAlbumIds, std::string albumId,
                                                       std::string title) {
    return sync_.rekeyAlbumByTitle(std::move(syncedAlbumIds), std::move(albumId), std::move(title));
  }
  Task<std::optional<AlbumAdoption>> rekeyAlbumByFolderName(std::set<std::string> syncedAlbumIds, std::string albumId,
                                                            std::set<std::string> otherTitles, std::string title) {
    return sync_.rekeyAlbumByFolderName(std::move(syncedAlbumIds), std::move(albumId), std::move(otherTitles),
                                        std::move(title));
  }
  // Current id first, new id second. Ids the caller keeps in its own sets or maps are not touched
  // by this and have to be updated from the answer.
  Task<std::optional<Album>> rekeyAlbum(std::string albumId, std::string newId) {
    return sync_.rekeyAlbum(std::move(albumId), std::move(newId));
  }
  // The displaced album comes first and the owner second; swapped, the wrong album would be merged
  // into the other.
  Task<std::optional<Album>> mergeDisplacedAlbum(std::string displacedAlbumId, std::string ownerAlbumId) {
    return sync_.mergeDisplacedAlbum(std::move(displacedAlbumId), std::move(ownerAlbumId));
  }
  Task<std::optional<AlbumAdoption>> linkCameraFolderAlbum(std::string albumId, std::set<std::string> syncedAlbumIds,
                                                           std::string title) {
    return sync_.linkCameraFolderAlbum(std::move(albumId), std::move(syncedAlbumIds), std::move(title));
  }
  // A key in this map can have a folder, have an unset value, or be absent. The type keeps the
  // last two apart, so do not treat them as one when building the map.
  Task<void> recordDeviceFolders(std::map<std::string, std::optional<std::string>> deviceFolders) {
    return sync_.recordDeviceFolders(std::move(deviceFolders));
  }
  Task<void> deleteSyncedAlbum(std::string albumId) { return sync_.deleteSyncedAlbum(std::move(albumId)); }
  Task<std::vector<std::string>> deleteOrphanedSharedAlbumFolders() { return sync_.deleteOrphanedSharedAlbumFolders(); }
  Task<bool> albumFolderMayBeMadeAgain(Album album) { return sync_.albumFolderMayBeMadeAgain(std::move(album)); }

  // These constants are passed on from the pieces that own them, so a change there reaches callers
  // here too. The box name and the keys address stored records: with a new value the records
  // already written would no longer be found.
  static constexpr const char* kBoxName = AlbumStore::kBoxName;
  static constexpr const char* kRecordsKey = AlbumStore::kRecordsKey;
  static constexpr const char* kRemovedAlbumIdsKey = AlbumStore::kRemovedAlbumIdsKey;
  static constexpr const char* kMediaPreviewPrefix = AlbumListingCache::kPreviewPrefix;
  static constexpr const char* kMediaOrderPrefix = AlbumListingCache::kOrderPrefix;
  // Upper limits on the folders scanned at the same time: this one for albums already in the list,
  // the next for folders newly found in the albums folder.
  static constexpr std::size_t kConcurrentRescans = AlbumLoading::kConcurrentRescans;
  static constexpr std::size_t kConcurrentDiscoveryScans = AlbumLoading::kConcurrentDiscoveryScans;

 private:
  // In the order they are built: each piece holds references to those
  // above it.
  std::unique_ptr<AlbumStorageBackend> backend_;
  // Stands above `parts_`, which is made from it.
  MediaViewCountRepository viewCounts_;
  // The listing cache and `parts_` are built on the store, so it stays above both. Members are
  // built in the order of these declarations, whatever the initializer list says.
  AlbumStore store_;
  AlbumFolderRules folders_;
  AlbumListingCache listings_;
  // The bundle given to every operation below. It has to come after the five members it is made
  // from and before the operations that take it.
  AlbumParts parts_;
  // Above creation, rename, deletion, import and sync, which are built with a reference to it.
  AlbumLoading loading_;
  // Above `import_` and `sync_`, which are built with it as well.
  AlbumCreation creation_;
  AlbumRename rename_;
  AlbumDeletion deletion_;
  AlbumEdits edits_;
  AlbumImport import_;
  AlbumMediaEdits mediaEdits_;
  AlbumPurge purge_;
  SyncedAlbumUpserts sync_;
  // Members are destroyed from here upward, so an operation goes before the store and folder rules
  // it refers to, and the backend goes last.
  AlbumSyncFiles syncFiles_;
};

}  // namespace lumarex
