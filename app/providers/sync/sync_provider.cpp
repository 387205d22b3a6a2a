/*
 * Wires the sync engine together, loads its stored state, records changes of the local library and
 * answers questions about sync progress. Loading reads the stored state first, then sweeps
 * leftovers, and only then sets `loaded`. Until that flag is set the library hooks merely mark the
 * library dirty; afterwards they change `state_` and write it out. Public hooks pass their work
 * through `tasks_`, the scope the destructor stops, and the phases share `state_` and `with_` by
 * reference. The read-only values are computed from the records, queues and last status held in
 * `state_`.
 */
#include "providers/sync/sync_provider.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "core/log.hpp"
#include "core/on_worker.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/settings_provider.hpp"
#include "providers/sync/album_folder_rebase.hpp"
#include "providers/sync/library_changes.hpp"
#include "providers/sync/local_only_media.hpp"
#include "providers/sync/sync_state_store.hpp"
#include "repositories/albums/album_repository.hpp"
#include "repositories/albums/stale_staging_files.hpp"
#include "services/sync/sync_repository.hpp"

namespace lumarex {

// Members are built in the order of their declaration, so `pull_` is handed `downloads_` and
// `reconcile_` before those two exist. Its constructor may keep the references but must not use
// the objects.
SyncProvider::SyncProvider(AlbumRepository& albumRepository, AlbumsProvider& albumsProvider, AuthProvider& auth,
                           std::function<Task<bool>()> hasMediaLocationAccess, SettingsProvider& settings,
                           SyncRepository& syncRepository, SyncPlatform platform)
    : with_{albumRepository,  albumsProvider,          auth,
            settings,         syncRepository,          platform.fileAccess,
            platform.scanner, platform.networkMonitor, platform.clock,
            platform.timers},
      boxes_(platform.boxes),
      persistence_(state_, platform.clock),
      push_(state_, with_, persistence_),
      moves_(state_, with_, persistence_),
      pull_(state_, with_, persistence_, downloads_, reconcile_),
      downloads_(state_, with_, persistence_),
      reconcile_(state_, with_, persistence_),
      adoption_(state_, with_, persistence_, reconcile_),
      ownDeletions_(state_, with_) {
  // An empty function is not assigned, so the collaborators keep the value they already hold.
  if (hasMediaLocationAccess) with_.hasMediaLocationAccess = std::move(hasMediaLocationAccess);
  // The owed downloads look for local copies first, as the pull does.
  downloads_.setAdoptLocalFiles([this](const RunContext& run, std::vector<SyncMediaManifestItem> rows) -> Task<void> {
    // `rows` is a parameter of this coroutine and so lives in its frame until the adoption has
    // ended; `run` is only a reference, which the caller must keep alive.
    co_await adoption_.adoptMatchingLocalFiles(run, rows);
  });
  // Listeners hear changes from now on; no box is opened and no timer runs
  // before `load`.
  authListener_ = with_.auth.signal_changed().connect([this] { handleAuthChange(); });
  settingsListener_ = with_.settings.signal_changed().connect([this] { handleSettingsChange(); });
}

SyncProvider::~SyncProvider() {
  // The listeners are cut before the tasks are stopped, so that no signal can start new work in a
  // scope that is winding down. `transportListener_` is still empty when `load` never got that
  // far, and disconnecting an empty connection does nothing.
  life_.revoke();
  authListener_.disconnect();
  settingsListener_.disconnect();
  transportListener_.disconnect();
  tasks_.stopAll();
  state_.pollTimer.cancel();
  state_.followUpTimer.cancel();
  state_.localChangeTimer.cancel();
}

void SyncProvider::setTrashFileForSync(
    std::function<Task<std::optional<TrashOutcome>>(std::string path, std::string albumId)> trash) {
  // The phases refer to `with_` rather than hold a copy, so a callback set after construction
  // reaches them too.
  with_.trashFileForSync = std::move(trash);
}

void SyncProvider::setOnSharedMoveRefused(std::function<void(int count)> notice) {
  with_.onSharedMoveRefused = std::move(notice);
}

// ---- Loading ------------------------------------------------------------------

Task<void> SyncProvider::load() {
  return tasks_.run(loadNow(), "Sync load failed");
}

Task<void> SyncProvider::loadNow() {
  {
    // A sign-out purge that comes while the stored state is read waits for
    // it, so it empties what was read rather than being undone by it.
    AsyncQueue::Turn reading = co_await storeOpening_.acquire();
    // The store must be attached before the restore that reads from it. The turn is a local of
    // this block, so it is given back right after the restore and not held during the slower steps
    // below.
    std::shared_ptr<SyncStateStore> store = co_await openSyncStateStore(boxes_);
    persistence_.attach(store);
    persistence_.restoreAtLoad();
  }
  // The deletions held to the end of an open window live in memory only:
  // the window is read again from its first page.
  ManifestPullPhase::restartOpenWindow(state_);

  // The box holds another user's state: it goes before anything runs.
  if (const auto& user = with_.auth.user(); user && state_.stateUserId != user->id) clearStateForUser(user->id);

  // A failed migration must not end the load: the steps after it connect the network listener, set
  // `loaded` and start polling.
  try {
    co_await persistence_.finishLegacyMediaRecordMigration();
  } catch (const std::exception& error) {
    log::warning(std::string("sync: the older media records stay for the next start (") + error.what() + ")");
  }
  co_await cleanupStaleTempFiles();
  // Not waited for: a folder whose lock an import holds is swept once the
  // import is done, and the first run need not wait for that.
  tasks_.start(sweepStaleCopyFiles(), "Sweeping stale copy files failed");

  transportListener_ = with_.networkMonitor.onTransportChanged().connect(
      [this](NetworkTransport transport) { handleTransportChange(transport); });
  // From here on the hooks record changes and the state may be written. Nothing below waits, so
  // other work on the UI thread sees the load either as not done or as complete, with the keys set
  // and polling started.
  state_.loaded = true;
  state_.lastAuthStateKey = authStateKey();
  state_.lastAwaitingLibrarySetup = awaitingLibrarySetup();
  restartPolling();
  notifyListeners();
  // Without a usable account, or while the library still has to be set up, the load ends here
  // without a first run.
  if (canCheckRemoteStatus()) requestRun("startup");
}

Task<void> SyncProvider::cleanupStaleTempFiles() {
  // Downloads that an earlier session left half-written in the staging
  // folder; the sweep never fails.
  co_await with_.fileAccess.cleanupStaleTempFiles();
}

// Staging siblings left by an import or edit that died are removed folder by
// folder, each under the folder's lock: a writer holds that lock while its
// sibling exists, so a live one is never taken for stale.
Task<void> SyncProvider::sweepStaleCopyFiles() {
  // An empty list may only mean that the albums are not loaded yet, so the repository is asked
  // before giving up.
  std::vector<Album> albums = with_.albumsProvider.albums();
  if (albums.empty()) {
    try {
      albums = co_await with_.albumRepository.loadAlbums();
    } catch (const std::exception& error) {
      log::warning(std::string("sync: no albums to sweep (") + error.what() + ")");
      co_return;
    }
  }
  // A set, so that albums sharing one folder lead to one sweep instead of several tasks queuing
  // for the same lock.
  std::set<std::string> folders;
  for (const Album& album : albums) {
    if (album.directoryPath && !album.directoryPath->empty()) folders.insert(*album.directoryPath);
  }
  // Each folder waits for its own lock only.
  for (const std::string& folder : folders) tasks_.start(sweepFolder(folder), "Sweeping stale copy files failed");
}

Task<void> SyncProvider::sweepFolder(std::string folder) {
  // Failures are caught for each folder separately; the sweeps of the other folders go on.
  try {
    co_await with_.albumRepository.withDirectoryLock(
        folder, [folder]() -> Task<void> { co_await sweepPlatformStaleCopyFiles({folder}); });
  } catch (const std::exception& error) {
    log::warning(std::string("sync: sweeping a folder failed (") + error.what() + ")");
  }
}

// ---- Shared steps ----------------------------------------------------------------

Task<std::vector<Album>> SyncProvider::takeAlbums() {
  return refreshAlbumsById(state_, with_.albumsProvider, with_.albumRepository);
}

Task<void> SyncProvider::applyLibraryChanges(LibraryChanges& changes) {
  return lumarex::applyLibraryChanges(with_.albumsProvider, changes);
}

Task<bool> SyncProvider::networkAllowsSync() {
  // The answer is also kept in the state, which lets `transfersAllowedNow` decide later without a
  // wait.
  const NetworkTransport transport = co_await with_.networkMonitor.currentTransport();
  state_.lastTransport = transport;
  co_return transportAllowsTransfers(transport, with_.settings.syncOnMobileData());
}

bool SyncProvider::transfersAllowedNow() const {
  // While no transport has been seen yet, transfers count as allowed. The mobile data setting is
  // read at each call, so a change of it counts at once even though the transport is a remembered
  // one.
  return !state_.lastTransport || transportAllowsTransfers(*state_.lastTransport, with_.settings.syncOnMobileData());
}

SyncSessionIdentity SyncProvider::identity() const {
  const auto& user = with_.auth.user();
  return {with_.auth.token(), user ? std::optional<std::int64_t>(user->id) : std::nullopt};
}

bool SyncProvider::accountUsable() const {
  return with_.auth.isAuthenticated() && !with_.auth.needsEmailVerification();
}

bool SyncProvider::awaitingLibrarySetup() const {
  return with_.settings.needsLibrarySetup();
}

Task<void> SyncProvider::persistIfUsable() {
  // Before the load has finished the memory does not yet stand for the stored state, and writing
  // it could replace that state with an almost empty one.
  if (!state_.loaded || !state_.persistenceAvailable) co_return;
  try {
    co_await persistence_.persistState();
  } catch (const std::exception& error) {
    log::warning(std::string("sync: writing the state failed (") + error.what() + ")");
  }
}

void SyncProvider::persistInBackground() {
  tasks_.start(persistIfUsable(), "Writing the sync state failed");
}

Task<void> SyncProvider::persistBeforeExit() {
  // Same write as `persistInBackground`, but the task goes back to the caller, who can wait for
  // its end.
  return tasks_.run(persistIfUsable(), "Writing the sync state failed");
}

// ---- Hooks of the local library -------------------------------------------------------

Task<void> SyncProvider::noteAlbumDeleted(std::string albumId) {
  return tasks_.run(noteAlbumDeletedNow(std::move(albumId)), "Noting a deleted album failed");
}

Task<void> SyncProvider::noteAlbumDeletedNow(std::string albumId) {
  if (albumId.empty()) co_return;
  if (markedDirtyBeforeLoad()) co_return;
  // Only the first note of an id is written; repeating it changes nothing and costs no write.
  if (state_.pendingAlbumDeletions.insert(std::move(albumId)).second) co_await persistIfUsable();
}

Task<void> SyncProvider::noteRestoredLocalFile(std::string path) {
  return tasks_.run(noteRestoredLocalFileNow(std::move(path)), "Noting a restored file failed");
}

Task<void> SyncProvider::noteRestoredLocalFileNow(std::string path) {
  if (path.empty()) co_return;
  if (markedDirtyBeforeLoad()) co_return;
  // Unlike a deleted album, a restored path leads to a write each time, even when it was noted
  // before.
  state_.restoredPaths.insert(std::move(path));
  co_await persistIfUsable();
}

Task<void> SyncProvider::recordLocalMediaMoves(std::map<std::string, std::string> moves, std::string targetAlbumId) {
  return tasks_.run(recordLocalMediaMovesNow(std::move(moves), std::move(targetAlbumId)),
                    "Recording moved files failed");
}

namespace {

// Relative path (the file name without an album folder), "|", size, "|",
// modification time in whole milliseconds; none when the file cannot be
// read. Blocks.
std::optional<std::string> fingerprintNow(const std::string& path, const std::optional<std::string>& albumFolder) {
  namespace fs = std::filesystem;
  struct stat info {};
  // `stat` follows symbolic links, so a link to a regular file is accepted, while a folder or a
  // broken link gives none.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // Nanoseconds are cut, not rounded: 12 s and 345678901 ns give 12345.
  const std::int64_t millis =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + static_cast<std::int64_t>(info.st_mtim.tv_nsec) / 1000000;
  const auto size = static_cast<std::int64_t>(info.st_size);
  const fs::path file(path);
  std::string relative = file.filename().string();
  if (albumFolder && !albumFolder->empty()) {
    // Compares the paths as text, without touching the disk. With album folder /p/a, the file
    // /p/a/x/b.jpg gives x/b.jpg; /p/c/b.jpg gives ../c/b.jpg, which starts with "..", so the bare
    // name b.jpg stays.
    const fs::path within = file.lexically_relative(fs::path(*albumFolder));
    if (!within.empty() && *within.begin() != "..") relative = within.generic_string();
  }
  return relative + "|" + std::to_string(size) + "|" + std::to_string(millis);
}

}  // namespace

Task<void> SyncProvider::recordLocalMediaMovesNow(std::map<std::string, std::string> moves, std::string targetAlbumId) {
  if (markedDirtyBeforeLoad()) co_return;
  // With no usable box the moves are not even kept in memory.
  if (!state_.persistenceAvailable) co_return;
  std::optional<std::string> folder;
  // The engine's own album comes first, then the provider's, for an album the engine does not
  // hold. When neither knows it, `folder` stays empty and the fingerprints use bare file names.
  if (auto album = state_.albumsById.find(targetAlbumId); album != state_.albumsById.end()) {
    folder = album->second.directoryPath;
  } else if (auto known = with_.albumsProvider.albumById(targetAlbumId)) {
    folder = known->directoryPath;
  }
  // Only the files the engine knows are looked at; their new fingerprints
  // are read off the UI thread, and the records are changed afterwards, each
  // only when its path still belongs to the same record.
  std::vector<std::pair<std::string, std::string>> known;  // (old path, media id)
  // Filled in step with `known`: entry i of both, and later of `fingerprints`, belongs to the same
  // file.
  std::vector<std::string> newPaths;
  for (const auto& [oldPath, newPath] : moves) {
    if (const SyncMediaRecord* record = state_.recordForPath(oldPath)) {
      known.emplace_back(oldPath, record->clientMediaId);
      newPaths.push_back(newPath);
    }
  }
  if (known.empty()) co_return;
  // The worker gets copies of the paths and the folder, so it never reads engine state from
  // another thread. The stop token is revoked with the engine's life.
  const std::vector<std::optional<std::string>> fingerprints = co_await onWorker(
      Lane::io,
      [newPaths, folder] {
        std::vector<std::optional<std::string>> out;
        for (const std::string& path : newPaths) out.push_back(fingerprintNow(path, folder));
        return out;
      },
      WorkerOptions{Priority::normal, life_.stopToken()});
  bool changed = false;
  for (std::size_t i = 0; i < known.size(); ++i) {
    // Looked up afresh because the records may have changed during the wait. A path that now has
    // no record, or another item's, is skipped.
    const SyncMediaRecord* record = state_.recordForPath(known[i].first);
    if (!record || record->clientMediaId != known[i].second) continue;
    // Must come before `storeRecord`: the old album and path are taken from the record while it
    // still has them. There is one entry per item, so a later move of the same item replaces an
    // earlier one still pending.
    state_.pendingMediaMoves.insert_or_assign(
        record->clientMediaId,
        PendingMediaMove{record->clientMediaId, record->albumId, record->localPath, targetAlbumId, newPaths[i]});
    SyncMediaRecord::Changes changes;
    changes.albumId = targetAlbumId;
    changes.localPath = newPaths[i];
    // The fingerprint contains the path relative to the album folder, so a move can change it even
    // when size and time stay the same. A file that could not be read passes none here, yet its
    // move is still recorded.
    changes.fingerprint = fingerprints[i];
    state_.storeRecord(record->copyWith(changes));
    changed = true;
  }
  // One write covers the whole batch, and none happens when every file was skipped.
  if (changed) co_await persistIfUsable();
}

Task<void> SyncProvider::recordLocalAlbumDirectoryMove(std::string albumId, std::string oldPath, std::string newPath) {
  return tasks_.run(recordLocalAlbumDirectoryMoveNow(std::move(albumId), std::move(oldPath), std::move(newPath)),
                    "Recording a moved album folder failed");
}

Task<void> SyncProvider::recordLocalAlbumDirectoryMoveNow(std::string albumId, std::string oldPath,
                                                          std::string newPath) {
  if (markedDirtyBeforeLoad()) co_return;
  // The album entry is updated at once, but the state is written only if the rebase below reports
  // a change.
  if (auto album = state_.albumsById.find(albumId); album != state_.albumsById.end()) {
    album->second.directoryPath = newPath;
  }
  // The records follow the folder now: the next scan finds the files at
  // their new paths as the same items, not as deletions and new files.
  if (rebaseAlbumDirectory(state_, oldPath, newPath)) co_await persistIfUsable();
}

bool SyncProvider::markedDirtyBeforeLoad() {
  // Callers ask this before touching the state and return at once when it answers true.
  if (state_.loaded) return false;
  // The stored state is not read yet: anything recorded now would be
  // overwritten by it, so the change is left to the next full scan.
  state_.localLibraryDirty = true;
  return true;
}

Task<std::optional<std::int64_t>> SyncProvider::localOnlyMediaCount() {
  // The engine is passed as a parameter instead of being captured: the lambda object is gone after
  // this statement, while a coroutine's parameters live in its frame for as long as it runs.
  return tasks_.run(
      [](SyncProvider* self) -> Task<std::optional<std::int64_t>> {
        std::vector<Album> albums = self->with_.albumsProvider.albums();
        if (albums.empty()) {
          try {
            albums = co_await self->with_.albumRepository.loadAlbums();
          } catch (const std::exception& error) {
            log::warning(std::string("sync: the albums could not be read for the local-only count (") + error.what() +
                         ")");
            co_return std::nullopt;
          }
        }
        co_return co_await lumarex::localOnlyMediaCount(self->with_.scanner, self->state_, std::move(albums),
                                                        self->syncEnabled(), self->life_.stopToken());
      }(this),
      "Counting the local-only media failed");
}

// ---- Read-only values -------------------------------------------------------------

bool SyncProvider::syncEnabled() const {
  // The last status outranks the flag on the signed-in user; with neither, sync counts as off.
  if (state_.status) return state_.status->syncEnabled;
  const auto& user = with_.auth.user();
  return user && user->syncEnabled;
}

bool SyncProvider::accountLibraryDownloaded() const {
  // When nothing comes down from the account there is nothing to wait for, so the answer is true.
  if (!libraryDownloadsFromAccount()) return true;
  if (!state_.lastManifestAt || state_.manifestWindowIncomplete() || !state_.pullQueue.empty()) return false;
  // An owed download holds the answer back only during its first attempts: with 2 attempts the
  // library is not complete, with 3 the item is no longer waited for.
  return std::none_of(state_.owedDownloads().begin(), state_.owedDownloads().end(),
                      [](const auto& entry) { return entry.second.attempts < 3; });
}

std::optional<bool> SyncProvider::accountHasLibrary() const {
  if (!accountUsable() || !syncEnabled()) return false;
  // One synced item settles the question without a status. Only when there is neither is the
  // answer unknown, which callers must tell apart from false.
  if (syncedMediaCount() >= 1) return true;
  if (!state_.status) return std::nullopt;
  return state_.status->usedStorageBytes >= 1;
}

std::size_t SyncProvider::syncedMediaCount() const {
  // Records still carrying the pending-upload fingerprint are left out, so items waiting for their
  // upload do not count as synced.
  return static_cast<std::size_t>(
      std::count_if(state_.mediaRecords().begin(), state_.mediaRecords().end(),
                    [](const auto& entry) { return entry.second.fingerprint != kPendingUploadFingerprint; }));
}

std::size_t SyncProvider::syncedAlbumCount() const {
  // Holds views into the records' own ids instead of copies, which is sound because nothing
  // changes the records before the count is returned.
  std::set<std::string_view> albums;
  for (const auto& [id, record] : state_.mediaRecords()) {
    if (record.fingerprint != kPendingUploadFingerprint) albums.insert(record.albumId);
  }
  return albums.size();
}

std::int64_t SyncProvider::storageQuotaGb() const {
  if (state_.status) return state_.status->storageQuotaGb;
  const auto& user = with_.auth.user();
  return user ? user->storageQuotaGb : 0;
}

std::size_t SyncProvider::pendingDownloadCount() const {
  // The limit here is 5 attempts, not the 3 of `accountLibraryDownloaded`: an item at 3 or 4 still
  // counts as pending but no longer keeps the library from being complete.
  return state_.pullQueue.size() +
         static_cast<std::size_t>(std::count_if(state_.owedDownloads().begin(), state_.owedDownloads().end(),
                                                [](const auto& entry) { return entry.second.attempts < 5; }));
}

bool SyncProvider::hasPendingTransfers() const {
  if (!state_.pendingUploads.empty() || !state_.pullQueue.empty() || !state_.conflictDownloads.empty()) return true;
  // Owed downloads are checked against the current time rather than by their number, so this can
  // be false while `pendingDownloadCount` is above zero.
  return state_.owedDue(now());
}

std::optional<std::string> SyncProvider::cameraAlbumElsewhereFolder() const {
  if (!state_.cameraElsewhereAlbumId) return std::nullopt;
  const auto album = state_.albumsById.find(*state_.cameraElsewhereAlbumId);
  if (album == state_.albumsById.end()) return std::nullopt;
  const auto& folder = album->second.directoryPath;
  // With no folder to show, the album's title stands in for it.
  if (!folder || folder->empty()) return album->second.title;
  if (state_.libraryRootPath) {
    // Measured from the parent of the library root, so that the root's own name stays visible:
    // with root /home/u/Pics, the folder /home/u/Pics/Cam gives Pics/Cam. A folder outside that
    // parent, such as /mnt/x, is returned in full.
    const std::filesystem::path parent = std::filesystem::path(*state_.libraryRootPath).parent_path();
    const std::filesystem::path within = std::filesystem::path(*folder).lexically_relative(parent);
    if (!parent.empty() && !within.empty() && *within.begin() != "..") return within.generic_string();
  }
  return *folder;
}

}  // namespace lumarex
