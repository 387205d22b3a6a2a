/*
 * Builds the sync engine over the library, account, settings and own storage, and connects it in
 * both directions. Local library changes flow to the engine through the album hooks, and the
 * engine hands files to be trashed back to the albums state. The camera import is connected by a
 * separate call, because start-up builds it only after this area.
 */
#include "startup/sync_area.hpp"

#include "services/sync/sync_staging_files.hpp"
#include "startup/composition_root.hpp"
#include "startup/startup_ui.hpp"

namespace lumarex {

namespace {

// The engine's hooks run in its own scope from the moment they are called;
// a caller that does not wait for one lets go of its waiter.
void notWaitedFor(Task<void> started) {
  // The cast only marks the value as unused; the waiter goes when the by-value parameter is
  // destroyed as the call ends.
  static_cast<void>(std::move(started));
}

}  // namespace

// The hooks and the trash callback capture plain references to each other's object, so neither may
// be called after the other is gone.
void tieLibraryToSync(AlbumsProvider& albums, SyncProvider& engine) {
  AlbumsProviderHooks& hooks = albums.hooks();
  hooks.onLocalLibraryChanged = [&engine](const std::string& reason) { engine.scheduleLocalLibrarySync(reason); };
  hooks.onLocalFileRestored = [&engine](const std::string& path) { notWaitedFor(engine.noteRestoredLocalFile(path)); };
  hooks.onAlbumDeleted = [&engine](const std::string& albumId) { notWaitedFor(engine.noteAlbumDeleted(albumId)); };
  // Unlike its neighbours this hook returns the engine's task, so the caller can wait until the
  // move is recorded.
  hooks.onAlbumDirectoryMoved = [&engine](std::string albumId, std::string oldFolder, std::string newFolder) {
    return engine.recordLocalAlbumDirectoryMove(std::move(albumId), std::move(oldFolder), std::move(newFolder));
  };
  hooks.onLocalMediaMoved = [&engine](const std::map<std::string, std::string>& moves,
                                      const std::string& targetAlbumId) {
    notWaitedFor(engine.recordLocalMediaMoves(moves, targetAlbumId));
  };
  engine.setTrashFileForSync([&albums](std::string path, std::string albumId) {
    return albums.trashFileForSync(std::move(path), std::move(albumId));
  });
}

void buildSyncArea(CompositionRoot& root, StartupUi& ui) {
  SyncArea& area = root.sync;
  const Clock& clock = root.media.clock;
  const SyncTimeLimits& limits = root.timeLimits.sync;
  area.transfers = createPlatformSyncMediaTransferClient(*root.account.endpoint, clock, area.timers, nullptr,
                                                         limits.stallCheckEvery());
  // The API client and the own-storage access are dereferenced here, so both must be built
  // earlier.
  area.repository =
      std::make_unique<SyncRepository>(*root.account.api, *root.ownStorage.access, *area.transfers, clock, limits);

  area.fileAccess =
      std::make_unique<IoLocalSyncFileAccess>(std::make_shared<SyncStagingFiles>(SyncStagingFiles::forPlatform(clock)));
  area.network = createPlatformNetworkStatusMonitor();
  DeviceMediaAcquisitionService& deviceMedia = *root.library.deviceMedia;
  // Location access is passed as a question, not a value, so a permission that changes while the
  // app runs is seen at the next call.
  area.engine = std::make_unique<SyncProvider>(
      *root.library.albums, *root.library.albumsState, *root.account.auth,
      [&deviceMedia] { return deviceMedia.hasMediaLocationAccess(); }, *root.desktop.settings, *area.repository,
      SyncPlatform{root.boxes, *area.fileAccess, area.scanner, *area.network, clock, area.timers});

  AlbumsProvider& albums = *root.library.albumsState;
  tieLibraryToSync(albums, *area.engine);
  // The navigator key must be emplaced before this. The notice is an empty function when the UI
  // does not override sharedMoveNotice.
  area.engine->setOnSharedMoveRefused(ui.sharedMoveNotice(*root.navigatorKey));

  area.status = std::make_unique<EngineSyncStatus>(*area.engine);
  area.services.emplace(SyncServices{.engine = *area.engine, .repository = *area.repository});
}

// Needs the camera import as well as the engine, since both are dereferenced at once.
void answerCameraImportFromSync(CompositionRoot& root) {
  SyncProvider& engine = *root.sync.engine;
  CameraAcquisitionSyncHooks& hooks = root.library.cameraImport->syncHooks();
  // These three ask the engine when called, so the import gets its current state and not the one
  // at start-up.
  hooks.accountHasLibrary = [&engine] { return engine.accountHasLibrary(); };
  hooks.libraryDownloadsFromAccount = [&engine] { return engine.libraryDownloadsFromAccount(); };
  hooks.accountLibraryDownloaded = [&engine] { return engine.accountLibraryDownloaded(); };
}

}  // namespace lumarex
