/*
 * Finds local albums that stand for one account album, folds each clear pair into one and puts the
 * doubtful ones on hold. A settle pass loads the albums, lists the pairs, merges or holds them one
 * by one, and only at its end swaps the three hold sets in the engine state. After a merge, the
 * album's records are matched to the files in the folder by content; records left without a file
 * turn into owed downloads, which are then tried against local files before anything is fetched.
 * The engine state is shared with other work that can run during a co_await, so the run is checked
 * again before later steps rely on it.
 */
#include "providers/sync/displaced_albums.hpp"

#include <algorithm>
#include <cctype>
#include <exception>
#include <map>
#include <set>

#include "core/log.hpp"
#include "media/library/file_extensions.hpp"
#include "media/library/media_paths.hpp"
#include "models/media_kinds.hpp"
#include "providers/sync/album_folder_rebase.hpp"
#include "providers/sync/album_rows_phase.hpp"
#include "providers/sync/library_changes.hpp"
#include "providers/sync/matching_file_adoption.hpp"
#include "providers/sync/owed_work.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_state_persistence.hpp"
#include "repositories/albums/album_path_text.hpp"
#include "repositories/albums/album_repository.hpp"

namespace lumarex {

namespace {

// The role counts only when the shared flag is set, so an album this account shares out is still
// its own.
bool isOwn(const Album& album) {
  return !album.shared || album.sharedRole == AlbumShareRole::owner;
}

bool isOwn(const SyncAlbumManifestItem& row) {
  return !row.shared || row.sharedRole == AlbumShareRole::owner;
}

// The lambda takes unsigned char because std::tolower is undefined for the negative values a plain
// char can hold. It works byte by byte, which is enough for ranking candidates: the hash decides
// the match.
std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Holds albums with at least one media record. An album that sync knows but that has no media is
// in albumRecords and not in this set.
SyncIds recordedAlbumIds(const SyncEngineState& state) {
  SyncIds ids;
  for (const auto& [id, record] : state.mediaRecords()) ids.insert(record.albumId);
  return ids;
}

// Returns copies, so callers can remove or store records while they loop without invalidating what
// they iterate over.
std::vector<SyncMediaRecord> recordsOf(const SyncEngineState& state, std::string_view albumId) {
  std::vector<SyncMediaRecord> records;
  for (const auto& [id, record] : state.mediaRecords()) {
    if (record.albumId == albumId) records.push_back(record);
  }
  return records;
}

}  // namespace

// Rebuilds a download row from what the record still knows. The file name comes from the local
// path and the type from its extension; an unknown extension gives application/octet-stream and
// therefore the kind "image". The record's remote time is kept as updatedAt, because owedSettled
// later measures a new record against it.
SyncMediaManifestItem owedItemFromRecord(const SyncMediaRecord& record) {
  SyncMediaManifestItem row;
  row.clientMediaId = record.clientMediaId;
  row.clientAlbumId = record.albumId;
  row.originalFilename = std::string(pathBaseName(record.localPath));
  row.mimeType = std::string(mimeTypeForPath(record.localPath).value_or("application/octet-stream"));
  row.mediaKind = row.mimeType.starts_with("video/") ? "video" : "image";
  row.sizeBytes = record.fingerprintSize().value_or(0);
  row.updatedAt = record.remoteUpdatedAt;
  row.checksumSha256 = record.checksumSha256;
  row.needsReupload = false;
  return row;
}

bool owedSettled(const SyncEngineState& state, const OwedDownload& owed) {
  const SyncMediaRecord* record = state.record(owed.item.clientMediaId);
  // A record that never reached the service carries the epoch.
  const bool placeholder = record != nullptr && record->remoteUpdatedAt == SyncTime{};
  if (owed.kind == OwedKind::conflict) return record == nullptr || !placeholder;
  // With an owed row of 10:00, a record of 10:00 or later settles it, one of 09:59 does not, and a
  // placeholder never does, whatever the row's time.
  return record != nullptr && !placeholder && !(record->remoteUpdatedAt < owed.item.updatedAt);
}

// Sends the folder's last name through the same folderIdentity as album titles, so that the two
// results can be compared directly.
std::string DisplacedAlbums::identityOfFolder(const std::string& folder) const {
  return with_.albumRepository.folders().folderIdentity(pathBaseName(normalizePath(folder)));
}

// Compares each album with all the others, so one album can appear in several pairs. The caller
// has to count these before it merges; nothing is decided here.
std::vector<DisplacedPair> DisplacedAlbums::displacedPairs(const std::vector<Album>& albums,
                                                           const std::optional<std::string>& albumsRoot) const {
  std::vector<DisplacedPair> pairs;
  if (!nonEmpty(albumsRoot)) return pairs;
  const AlbumRepository& repository = with_.albumRepository;
  const SyncIds recorded = recordedAlbumIds(state_);
  for (std::size_t a = 0; a < albums.size(); ++a) {
    const Album& displaced = albums[a];
    // The displaced side must be an own, managed album that sync already has a record for, and no
    // camera download hold may be on it.
    if (!isOwn(displaced) || displaced.storageType != AlbumStorageType::managed ||
        !state_.albumRecords.contains(displaced.id) || state_.cameraDownloadHolds.contains(displaced.id)) {
      continue;
    }
    const std::string identity = with_.albumRepository.folders().folderIdentity(displaced.title);
    for (std::size_t b = 0; b < albums.size(); ++b) {
      if (b == a) continue;
      const Album& owner = albums[b];
      // The owner side must have a folder and no media records. It may still have an album record:
      // such a pair is listed, but the settle pass only holds it.
      if (owner.shared || recorded.contains(owner.id) || state_.pendingAlbumDeletions.contains(owner.id) ||
          !nonEmpty(owner.directoryPath)) {
        continue;
      }
      const std::string folder = normalizePath(*owner.directoryPath);
      if (state_.cameraFolderPath && repository.sameFolder(folder, *state_.cameraFolderPath)) continue;
      // Only direct children of the root qualify: with the root /Albums, /Albums/Trip passes and
      // /Albums/2020/Trip does not.
      if (!repository.sameFolder(parentFolder(folder), *albumsRoot)) continue;
      if (identityOfFolder(folder) != identity) continue;
      // An album already living in this folder is not displaced. One with no directory path at all
      // still pairs, since it has no folder to compare.
      if (nonEmpty(displaced.directoryPath) && repository.sameFolder(*displaced.directoryPath, folder)) continue;
      pairs.push_back(DisplacedPair{displaced, owner});
    }
  }
  return pairs;
}

// Both checks are needed, because a record carries its own full path and a missing album folder
// alone does not prove that its files are gone. The first file found ends the search. A failed
// check counts as "not gone", which makes the caller hold the pair.
Task<bool> DisplacedAlbums::recordedFilesAllGone(const Album& album) {
  try {
    if (!co_await with_.albumRepository.albumDirectoryMissing(album)) co_return false;
    for (const SyncMediaRecord& record : recordsOf(state_, album.id)) {
      if (co_await with_.fileAccess.stat(record.localPath)) co_return false;
    }
    co_return true;
  } catch (const std::exception&) {
    co_return false;
  }
}

Task<bool> DisplacedAlbums::settleDisplacedAlbums(const RunContext& run, LibraryChanges& changes, bool rediscover,
                                                  bool startingPage) {
  std::vector<Album> albums;
  std::optional<std::string> albumsRoot;
  try {
    albums =
        rediscover ? co_await with_.albumRepository.loadAlbums() : co_await with_.albumRepository.loadPersistedAlbums();
    albumsRoot = co_await with_.albumRepository.libraryRootPath();
  } catch (const std::exception& error) {
    log::message(std::string("sync: displaced albums were not looked for: ") + error.what());
    co_return false;
  }
  if (!run.current()) co_return false;

  const std::vector<DisplacedPair> pairs = displacedPairs(albums, albumsRoot);
  // Counts how often each album appears on each side. If album A pairs with folders X and Y,
  // asDisplaced[A] is 2 and neither pair may merge, as nothing tells which folder is the right
  // one.
  std::map<std::string, int, std::less<>> asDisplaced;
  std::map<std::string, int, std::less<>> asOwner;
  for (const DisplacedPair& pair : pairs) {
    asDisplaced[pair.displaced.id] += 1;
    asOwner[pair.owner.id] += 1;
  }
  const SyncIds recorded = recordedAlbumIds(state_);

  SyncIds uploads;
  SyncIds downloads;
  SyncIds newAlbums;
  // An owner that already has an album record is not new to sync, so only its uploads wait, and
  // only if it has items. Otherwise uploads wait on both sides, downloads wait for the displaced
  // album, and the owner is not announced as a new album.
  const auto hold = [&](const DisplacedPair& pair) {
    if (state_.albumRecords.contains(pair.owner.id)) {
      if (pair.owner.itemCount > 0) uploads.insert(pair.owner.id);
      return;
    }
    uploads.insert(pair.displaced.id);
    uploads.insert(pair.owner.id);
    newAlbums.insert(pair.owner.id);
    downloads.insert(pair.displaced.id);
  };

  bool merged = false;
  for (const DisplacedPair& pair : pairs) {
    const Album& displaced = pair.displaced;
    const Album& owner = pair.owner;
    // A merge needs a one-to-one pair and an owner without an album record. The disk is checked
    // only if the displaced album has media records, since without them there are no recorded
    // files to look for.
    bool mayMerge = asDisplaced[displaced.id] == 1 && asOwner[owner.id] == 1 && !state_.albumRecords.contains(owner.id);
    if (mayMerge && recorded.contains(displaced.id)) {
      mayMerge = co_await recordedFilesAllGone(displaced);
      if (!run.current()) co_return merged;
    }
    if (!mayMerge) {
      hold(pair);
      continue;
    }
    if (!run.current()) co_return merged;
    std::optional<Album> result;
    try {
      result = co_await with_.albumRepository.mergeDisplacedAlbum(displaced.id, owner.id);
    } catch (const std::exception& error) {
      log::warning("sync: the displaced album " + displaced.id + " was not merged: " + error.what());
      // One failed merge holds its own pair and the loop goes on with the others. A merge that
      // returns no album is treated the same way.
      hold(pair);
      continue;
    }
    if (!run.current()) co_return merged;
    if (!result) {
      hold(pair);
      continue;
    }
    co_await applyDisplacedMerge(run, changes, displaced, *result, owner.id);
    merged = true;
    // Returns true even though the run has ended, because the merge has already changed the albums
    // and the caller must reload them. The hold sets keep their earlier values in that case.
    if (!run.current()) co_return true;
  }

  // Unsynced folders named like an account album whose row failed to apply
  // may be that album: they wait until the row applies.
  SyncIds readIds;
  for (const Album& album : albums) readIds.insert(album.id);
  for (const auto& [id, row] : state_.failedAlbumRows()) {
    // A failed row whose album is in the list needs no guess by name, and rows of deleted albums
    // or of albums owned by others are left out.
    if (!isOwn(row) || row.deletedAt || readIds.contains(row.clientAlbumId)) continue;
    const std::string identity = with_.albumRepository.folders().folderIdentity(row.title);
    for (const Album& album : albums) {
      if (album.shared || recorded.contains(album.id) || !nonEmpty(album.directoryPath)) continue;
      if (identityOfFolder(*album.directoryPath) != identity) continue;
      // The name alone is enough for a hold here, since a hold only delays work. A folder that
      // already has an album record waits with its uploads but is not listed as a new album.
      uploads.insert(album.id);
      if (!state_.albumRecords.contains(album.id)) newAlbums.insert(album.id);
    }
  }

  // The sets are replaced and not added to, so a hold whose cause was not found again in this pass
  // is released.
  state_.displacedUploadHolds = std::move(uploads);
  state_.displacedDownloadHolds = std::move(downloads);
  state_.displacedNewAlbumHolds = std::move(newAlbums);
  if (merged && !startingPage) {
    // Clearing the started flag makes the replay begin from the start, even if one was under way.
    // It is persisted at once so that the request outlasts a restart.
    state_.adoptionReplay = true;
    state_.adoptionReplayStarted = false;
    co_await persistence_.persistState();
  }
  co_return merged;
}

// The order matters: the identity moves first, then records are bound by content, then the
// directory is rebased, and only then are records without a file dropped. Owed downloads come last
// because the earlier steps can add to them. A return on a stopped run skips the change marks and
// the closing persist.
Task<void> DisplacedAlbums::applyDisplacedMerge(const RunContext& run, LibraryChanges& changes, const Album& displaced,
                                                const Album& merged, const std::string& ownerId) {
  const std::string& id = merged.id;
  // The owner's id gives way to the merged album's id, so marks left under the old id would point
  // at no album.
  state_.absentAlbumIds.erase(ownerId);
  state_.newAlbumHolds.erase(ownerId);
  state_.newAlbumHoldsShown.erase(ownerId);
  state_.albumsById.insert_or_assign(id, merged);
  // The owner's former entry leaves the albums; its settings follow the
  // album, and what it re-keys is stored through the marks.
  co_await albumRows_.carryAlbumIdentity(ownerId, merged);
  if (!run.current()) co_return;

  if (!recordsOf(state_, id).empty()) {
    if (!co_await rebindRecords(run, merged)) co_return;
  }
  rebaseAlbumDirectory(state_, displaced.directoryPath, merged.directoryPath);
  // Asked again because rebindRecords may have dropped every record, and then a second scan would
  // have nothing to check.
  if (!recordsOf(state_, id).empty()) {
    co_await dropRecordsWithoutFiles(run, merged);
    if (!run.current()) co_return;
  }
  albumRows_.reviveExcludedRows();

  std::vector<SyncMediaManifestItem> owed;
  // The rows are copied out first, since adoption can store records and settle downloads while it
  // runs. Downloads whose media already has a record are not offered.
  for (const auto& [mediaId, download] : state_.owedDownloads()) {
    if (download.item.clientAlbumId == id && state_.record(mediaId) == nullptr) owed.push_back(download.item);
  }
  if (!owed.empty()) {
    std::vector<std::string> ids;
    for (const SyncMediaManifestItem& row : owed) ids.push_back(row.clientMediaId);
    try {
      co_await adoption_.adoptMatchingLocalFiles(run, owed);
    } catch (const std::exception& error) {
      // As for the records above: a folder that cannot be read holds no
      // file, and the owed downloads stay owed.
      log::message(std::string("sync: the merged album's folder could not be read: ") + error.what());
    }
    if (!run.current()) co_return;
    for (const std::string& mediaId : ids) {
      // Looked up afresh after the wait, as the entry may be gone by now. A download is settled
      // only if the record that now exists satisfies owedSettled; otherwise it stays owed.
      const auto held = state_.owedDownloads().find(mediaId);
      if (held != state_.owedDownloads().end() && owedSettled(state_, held->second)) state_.settleOwedDownload(mediaId);
    }
  }
  changes.markAlbumsChanged();
  changes.addAlbum(id);
  co_await persistence_.persistState();
}

Task<bool> DisplacedAlbums::rebindRecords(const RunContext& run, const Album& merged) {
  const std::vector<SyncMediaRecord> records = recordsOf(state_, merged.id);
  LocalSyncScanResult scan;
  try {
    scan = co_await scanAlbums(run, {merged});
  } catch (const std::exception& error) {
    // Counts as an empty folder: the records are dropped and their files
    // come down again; nothing local is deleted.
    log::message(std::string("sync: the merged album's folder could not be read: ") + error.what());
  }
  if (!run.current()) co_return false;

  std::vector<LocalSyncMediaFile> unclaimed;
  std::set<std::string> bound;
  // Sorts the files into those this album's records already hold, those no record holds, and those
  // held by another album's record. The last kind goes into neither list, so a file is not taken
  // away from its album.
  for (LocalSyncMediaFile& file : scan.files) {
    const auto owner = state_.pathIndex().find(file.path);
    if (owner == state_.pathIndex().end()) {
      unclaimed.push_back(std::move(file));
      continue;
    }
    const SyncMediaRecord* record = state_.record(owner->second);
    if (record != nullptr && record->albumId == merged.id) bound.insert(file.path);
  }

  for (const SyncMediaRecord& record : records) {
    if (bound.contains(record.localPath)) continue;
    const std::string name = lowered(pathBaseName(record.localPath));
    const std::optional<std::int64_t> size = record.fingerprintSize();
    std::optional<std::size_t> match;
    // Without both a size and a checksum no file can be proven to be this one, so such a record
    // goes straight to the owed downloads.
    if (size && record.checksumSha256 && !record.checksumSha256->empty()) {
      // Only files of equal size are hashed, those with the same name first. For a record
      // IMG_1.JPG of 500 bytes and the files a.jpg (500), img_1.jpg (500) and b.jpg (700), the
      // order is 1, 0. This usually saves hashing and prefers the same name among identical
      // copies.
      std::vector<std::size_t> order;
      for (std::size_t i = 0; i < unclaimed.size(); ++i) {
        if (unclaimed[i].sizeBytes == *size && lowered(unclaimed[i].fileName) == name) order.push_back(i);
      }
      for (std::size_t i = 0; i < unclaimed.size(); ++i) {
        if (unclaimed[i].sizeBytes == *size && lowered(unclaimed[i].fileName) != name) order.push_back(i);
      }
      for (const std::size_t i : order) {
        const std::optional<std::string> hash = co_await records_.contentHash(unclaimed[i]);
        if (!run.current()) co_return false;
        if (hash && hash == record.checksumSha256) {
          match = i;
          break;
        }
      }
      if (!run.current()) co_return false;
    }
    if (!match) {
      state_.removeRecord(record.clientMediaId);
      oweDownload(state_, owedItemFromRecord(record));
      continue;
    }
    const LocalSyncMediaFile file = unclaimed[*match];
    // A matched file leaves the list, so two records with identical bytes need two files; the
    // second one does not bind to the same path.
    unclaimed.erase(unclaimed.begin() + static_cast<std::ptrdiff_t>(*match));
    state_.suppressedMedia.erase(file.path);
    // Path and fingerprint come from the file found, while the remote time and checksum stay, so
    // the record still stands for the same version on the service.
    state_.storeRecord(record.copyWith({.fingerprint = file.fingerprint, .localPath = file.path}));
  }
  co_return true;
}

// Runs after the rebase, when the record paths are final. If the scan fails, `present` stays empty
// and all the album's records become owed downloads; no file is touched.
Task<void> DisplacedAlbums::dropRecordsWithoutFiles(const RunContext& run, const Album& merged) {
  std::set<std::string> present;
  try {
    const LocalSyncScanResult scan = co_await scanAlbums(run, {merged});
    for (const LocalSyncMediaFile& file : scan.files) present.insert(file.path);
  } catch (const std::exception& error) {
    log::message(std::string("sync: the merged album's folder could not be read again: ") + error.what());
  }
  if (!run.current()) co_return;
  for (const SyncMediaRecord& record : recordsOf(state_, merged.id)) {
    if (present.contains(record.localPath)) continue;
    state_.removeRecord(record.clientMediaId);
    oweDownload(state_, owedItemFromRecord(record));
  }
}

}  // namespace lumarex
