/*
 * Brings album rows and album deletions from the manifest into the local album list, the album
 * store and the sync records. A live row first tries to adopt an unsynced local album, then
 * upserts the album and only then writes its album record; a row that throws joins the failed
 * rows, which a later retry feeds through the same path. Matching by title or folder name relies
 * on knownOwnServerAlbumTitles to see whether another server album could claim the same local one.
 * The state is shared and a run can end during an await, so run.current() is tested at several
 * points before more is written.
 */
#include "providers/sync/album_rows_phase.hpp"

#include <algorithm>
#include <cctype>
#include <exception>

#include "core/log.hpp"
#include "providers/settings_provider.hpp"
#include "providers/sync/adoption_phase.hpp"
#include "providers/sync/camera_album_steps.hpp"
#include "providers/sync/library_changes.hpp"
#include "providers/sync/owed_work.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_fingerprint.hpp"
#include "providers/sync/sync_state_persistence.hpp"
#include "providers/sync/tombstones_phase.hpp"
#include "repositories/albums/album_repository.hpp"
#include "repositories/albums/album_store.hpp"

namespace lumarex {

namespace {

// Gives the form in which titles are matched: outer whitespace cut, letters lowered, so " Trip "
// and "trip" are equal. The unsigned char casts are needed because std::isspace is undefined for
// negative values, which plain char can hold.
std::string compared(std::string_view title) {
  std::size_t start = 0;
  std::size_t end = title.size();
  while (start < end && std::isspace(static_cast<unsigned char>(title[start]))) ++start;
  while (end > start && std::isspace(static_cast<unsigned char>(title[end - 1]))) --end;
  std::string out(title.substr(start, end - start));
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// An unshared row is own whatever sharedRole holds; the role decides only for shared rows.
bool isOwn(const SyncAlbumManifestItem& row) {
  return !row.shared || row.sharedRole == AlbumShareRole::owner;
}

}  // namespace

// An album counts as synced once it has an album record, whether or not it is in albumsById.
std::set<std::string> AlbumRowsPhase::syncedAlbumIds() const {
  std::set<std::string> ids;
  for (const auto& [id, record] : state_.albumRecords) ids.insert(id);
  return ids;
}

// The entry under the album's own id is skipped, so an album never conflicts with itself. With
// titles {A: "Trip", B: "trip "}, asking for A and "Trip" gives true because of B; with A alone it
// gives false.
bool AlbumRowsPhase::titleClaimedByAnother(const std::string& id, const std::string& title,
                                           const SyncMap<std::string>& titles) const {
  const std::string wanted = compared(title);
  return std::any_of(titles.begin(), titles.end(),
                     [&](const auto& entry) { return entry.first != id && compared(entry.second) == wanted; });
}

// Titles that differ can still become the same directory name, so both sides are sanitized before
// they are compared. This catches clashes that titleClaimedByAnother does not see.
bool AlbumRowsPhase::folderNameClaimedByAnother(const std::string& id, const std::string& title,
                                                const SyncMap<std::string>& titles) const {
  const auto identity = [&](std::string_view text) {
    return compared(with_.albumRepository.sanitizeDirectoryName(text));
  };
  const std::string wanted = identity(title);
  return std::any_of(titles.begin(), titles.end(),
                     [&](const auto& entry) { return entry.first != id && identity(entry.second) == wanted; });
}

// True only when two things hold together: another own server album has this title, and so does an
// unshared local album that has no album record and a different id. The result becomes
// preserveExactTitle in the upsert.
bool AlbumRowsPhase::accountTitleIsAmbiguousHere(const SyncAlbumManifestItem& row) const {
  if (!titleClaimedByAnother(row.clientAlbumId, row.title, knownOwnServerAlbumTitles(state_))) return false;
  const std::string wanted = compared(row.title);
  return std::any_of(state_.albumsById.begin(), state_.albumsById.end(), [&](const auto& entry) {
    const Album& album = entry.second;
    return album.id != row.clientAlbumId && !state_.albumRecords.contains(album.id) && !album.shared &&
           compared(album.title) == wanted;
  });
}

// Moves everything keyed by the old id in one go: the list entry, the media records, then the
// settings. Album records are not touched; the callers deal with those.
Task<void> AlbumRowsPhase::carryAlbumIdentity(const std::string& previousId, const Album& album) {
  if (previousId == album.id) co_return;
  state_.albumsById.erase(previousId);
  state_.albumsById.insert_or_assign(album.id, album);
  // The ids are gathered first because moving a record changes the collection this loop walks.
  std::vector<std::string> ids;
  for (const auto& [id, record] : state_.mediaRecords()) {
    if (record.albumId == previousId) ids.push_back(id);
  }
  // Stored through the marks, so that a restart finds the records under
  // the album's present id.
  for (const std::string& id : ids) state_.moveRecordToAlbum(id, album.id);
  co_await with_.settings.replaceAlbumId(previousId, album.id);
}

// Does nothing for albums shared by others, or when the row's id is already listed or recorded.
// Otherwise it tries a match by title, then one by folder name, and carries the identity of the
// album found over to the row's id.
Task<void> AlbumRowsPhase::adoptLocalAlbumIfMatching(const SyncAlbumManifestItem& row) {
  if (!isOwn(row) || state_.albumsById.contains(row.clientAlbumId) || state_.albumRecords.contains(row.clientAlbumId)) {
    co_return;
  }
  const std::set<std::string> synced = syncedAlbumIds();
  const SyncMap<std::string> titles = knownOwnServerAlbumTitles(state_);
  std::optional<AlbumAdoption> adoption;
  // When another server album has the same title, a local album of that title could belong to
  // either, so the title match is skipped.
  if (!titleClaimedByAnother(row.clientAlbumId, row.title, titles)) {
    adoption = co_await with_.albumRepository.rekeyAlbumByTitle(synced, row.clientAlbumId, row.title);
  }
  // Reached both when the title match found nothing and when it was skipped. The same ambiguity
  // test applies, this time on sanitized folder names.
  if (!adoption && !folderNameClaimedByAnother(row.clientAlbumId, row.title, titles)) {
    // The titles of the other own server albums go along in compared form; the row's own title is
    // passed separately.
    std::set<std::string> otherTitles;
    for (const auto& [id, title] : titles) {
      if (id != row.clientAlbumId) otherTitles.insert(compared(title));
    }
    adoption = co_await with_.albumRepository.rekeyAlbumByFolderName(synced, row.clientAlbumId, std::move(otherTitles),
                                                                     row.title);
  }
  if (!adoption) co_return;
  co_await carryAlbumIdentity(adoption->previousId, adoption->album);
  state_.adoptedAlbumCount += 1;
}

Task<bool> AlbumRowsPhase::applyRemoteAlbumRow(const RunContext& run, const SyncAlbumManifestItem& row,
                                               LibraryChanges& changes) {
  try {
    // Adoption must come before the lookup below: an adopted album is then found under the row's
    // id, with its folder and pin.
    co_await adoptLocalAlbumIfMatching(row);
    if (!run.current()) co_return false;
    const auto local = state_.albumsById.find(row.clientAlbumId);
    // Copied before the upsert, which may give the album another folder; the old path is needed
    // afterwards to rebase the records.
    const std::optional<std::string> folderBefore =
        local != state_.albumsById.end() ? local->second.directoryPath : std::nullopt;
    // With pin syncing off, the local pin survives the row's value; an album not known here starts
    // unpinned.
    const bool pinned =
        with_.settings.syncPinnedAlbums() ? row.isPinned : (local != state_.albumsById.end() && local->second.isPinned);

    SyncedAlbumRow wanted{.albumId = row.clientAlbumId,
                          .title = row.title,
                          .canEditMedia = row.canEditMedia,
                          .canManageShare = row.canManageShare,
                          .deviceFolder = row.deviceFolder,
                          .isFavorite = row.isFavorite,
                          .isPinned = pinned,
                          .shared = row.shared,
                          .sharedRole = row.sharedRole,
                          .updatedAt = RecordTime::local(row.updatedAt)};
    SyncedAlbumUpsertOptions options;
    options.preserveExactTitle = accountTitleIsAmbiguousHere(row);
    // The synced ids are handed over only for an own row whose folder name no other server album
    // claims; otherwise the option keeps its default.
    if (isOwn(row) && !folderNameClaimedByAnother(row.clientAlbumId, row.title, knownOwnServerAlbumTitles(state_))) {
      options.syncedAlbumIds = syncedAlbumIds();
    }
    std::optional<std::string> adoptedFrom;
    // Captures a local by reference, which holds because the upsert is awaited while adoptedFrom
    // is still in scope.
    options.onAdoptedAlbum = [&adoptedFrom](const std::string& previousId) { adoptedFrom = previousId; };
    const Album album = co_await with_.albumRepository.upsertSyncedAlbum(std::move(wanted), std::move(options));
    if (adoptedFrom) {
      co_await carryAlbumIdentity(*adoptedFrom, album);
      state_.adoptedAlbumCount += 1;
    }
    state_.albumsById.insert_or_assign(album.id, album);
    // If the folder goes from "/p/Old" to "/p/New", the record "/p/Old/a.jpg" becomes
    // "/p/New/a.jpg". The slash at the end of the prefix keeps "/p/Old2/a.jpg" from matching.
    if (folderBefore && album.directoryPath != folderBefore) {
      // Records under the old folder point into the new one.
      bool moved = false;
      // Changed copies are stored after the loop, since storing a record would alter the
      // collection being walked.
      std::vector<SyncMediaRecord> rebased;
      const std::string oldPrefix = *folderBefore + "/";
      for (const auto& [id, record] : state_.mediaRecords()) {
        if (record.albumId == album.id && album.directoryPath && record.localPath.starts_with(oldPrefix)) {
          SyncMediaRecord next = record;
          next.localPath = *album.directoryPath + "/" + record.localPath.substr(oldPrefix.size());
          rebased.push_back(std::move(next));
        }
      }
      for (SyncMediaRecord& record : rebased) {
        state_.storeRecord(std::move(record));
        moved = true;
      }
      if (moved) co_await persistence_.persistState();
    }
    // The failure is cleared and the album record written only here, after the upsert and the
    // rebasing went through, so a row that throws earlier is not recorded as applied.
    state_.removeFailedAlbumRow(row.clientAlbumId);
    state_.albumRecords.insert_or_assign(row.clientAlbumId,
                                         SyncAlbumRecord{.updatedAt = row.updatedAt,
                                                         .signature = SyncAlbumRecord::signatureForManifestItem(row),
                                                         .serverClientUpdatedAt = row.clientUpdatedAt});
    changes.addAlbum(album.id);
    changes.markAlbumsChanged();
    co_return true;
  } catch (const AlbumStorePurgedException&) {
    // A purged store is no fault of the row, so the row is neither queued for a retry nor counted
    // as a failure.
    co_return false;
  } catch (const std::exception& error) {
    state_.putFailedAlbumRow(row);
    state_.itemFailuresInRun += 1;
    log::warning("sync: the album row " + row.clientAlbumId + " did not apply: " + error.what());
    co_return false;
  }
}

Task<bool> AlbumRowsPhase::holdsOtherFiles(const RunContext& run, const Album& album) {
  try {
    // The album's own folder alone: a file that a nested album also lists
    // counts as one of this album's, which keeps the album rather than
    // losing it.
    const LocalSyncScanResult scan = co_await with_.scanner.scanAlbums({album}, run.stopToken());
    // An album missing from the scanned ids was not read, so an empty file list proves nothing and
    // the album is kept.
    if (!scan.scannedAlbumIds.contains(album.id)) co_return true;
    for (const LocalSyncMediaFile& file : scan.files) {
      if (file.albumId != album.id) continue;
      // A suppressed file with an unchanged fingerprint is a synced file that could not be removed
      // and does not count. One whose content changed since then counts as the user's.
      const auto suppressed = state_.suppressedMedia.find(file.path);
      if (suppressed == state_.suppressedMedia.end() || suppressed->second.fingerprint != file.fingerprint) {
        co_return true;
      }
    }
    co_return false;
  } catch (const std::exception& error) {
    log::warning(std::string("sync: the folder of a deleted album could not be read; it stays: ") + error.what());
    co_return true;
  }
}

// Removes the synced files first, then decides about the album, and drops the album and media
// records last; a run that stops midway leaves those records in place. The id is taken by value,
// so it outlives the awaits and the erasures below.
Task<bool> AlbumRowsPhase::applyRemoteAlbumDeletion(const RunContext& run, std::string albumId) {
  std::vector<SyncMediaRecord> records;
  for (const auto& [id, record] : state_.mediaRecords()) {
    if (record.albumId == albumId) records.push_back(record);
  }
  for (const SyncMediaRecord& record : records) {
    const std::optional<std::string> present =
        co_await fingerprintForPath(with_.fileAccess, state_.albumsById, record.localPath, record.albumId);
    if (!run.current()) co_return false;
    if (!present || *present != record.fingerprint) continue;  // gone, or changed by the user
    // Stays false when the removal throws, so an exception and a plain refusal both lead to the
    // suppression below.
    bool removed = false;
    try {
      removed = co_await tombstones_.removeLocally(record.localPath, albumId);
    } catch (const std::exception& error) {
      log::warning(std::string("sync: the trash refused ") + record.localPath + ": " + error.what());
    }
    if (!run.current()) co_return false;
    if (!removed) {
      // Suppressing the file that stayed behind keeps holdsOtherFiles from taking it for one of
      // the user's own.
      state_.suppressedMedia.insert_or_assign(
          record.localPath,
          SuppressedMediaRecord{
              .localPath = record.localPath, .fingerprint = record.fingerprint, .clientMediaId = record.clientMediaId});
    }
  }

  const auto local = state_.albumsById.find(albumId);
  // Copied because the entry is erased next, while the scan still needs the album.
  const std::optional<Album> album =
      local != state_.albumsById.end() ? std::optional<Album>(local->second) : std::nullopt;
  state_.albumsById.erase(albumId);
  // Only managed, unshared albums are scanned for the user's files; the others go straight to
  // deleteSyncedAlbum.
  if (album && album->storageType == AlbumStorageType::managed && !album->shared) {
    const bool keep = co_await holdsOtherFiles(run, *album);
    if (!run.current()) co_return false;
    if (keep) {
      // The user's own files stay, in an album the service does not know.
      const std::optional<Album> kept = co_await with_.albumRepository.rekeyAlbum(albumId, with_.newUuid());
      if (!run.current()) co_return false;
      // Puts the album back in the list under its new id. Media records moved along with it are
      // still removed below, by media id.
      if (kept) co_await carryAlbumIdentity(albumId, *kept);
    } else {
      co_await with_.albumRepository.deleteSyncedAlbum(albumId);
    }
  } else {
    co_await with_.albumRepository.deleteSyncedAlbum(albumId);
  }
  if (!run.current()) co_return false;

  state_.albumRecords.erase(albumId);
  state_.pendingAlbumDeletions.erase(albumId);
  state_.absentAlbumIds.erase(albumId);
  for (const SyncMediaRecord& record : records) state_.removeRecord(record.clientMediaId);
  state_.localLibraryDirty = true;
  co_return true;
}

Task<bool> AlbumRowsPhase::retryFailedAlbumRows(const RunContext& run, LibraryChanges& changes) {
  if (state_.failedAlbumRows().empty()) co_return false;
  // A copy, because applying a row removes it from the failed rows or puts it back while this loop
  // runs.
  const SyncMap<SyncAlbumManifestItem> rows = state_.failedAlbumRows();
  bool anyApplied = false;
  for (const auto& [id, row] : rows) {
    if (!run.current()) co_return anyApplied;
    if (co_await applyRemoteAlbumRow(run, row, changes)) anyApplied = true;
  }
  if (!run.current()) co_return anyApplied;
  // An applied row may have supplied the album that excluded media rows were waiting for.
  if (anyApplied) reviveExcludedRows();
  co_await requestAdoptionReplayAfterAdoptions(state_, persistence_, false);
  if (!run.current()) co_return anyApplied;
  co_await persistence_.persistState();
  co_return anyApplied;
}

// The order of the tests picks the reason: a missing id first, then hidden, then missing album. A
// listed album titled ".cache" is hidden, one titled "cache" excludes nothing, and an id that is
// not listed gives albumMissing.
std::optional<ExcludedReason> albumExclusion(const SyncEngineState& state, const std::optional<std::string>& albumId) {
  if (!albumId || albumId->empty()) return ExcludedReason::noAlbum;
  if (state.hiddenRemoteAlbumIds.contains(*albumId)) return ExcludedReason::hiddenAlbum;
  const auto local = state.albumsById.find(*albumId);
  if (local != state.albumsById.end() && local->second.title.starts_with('.')) return ExcludedReason::hiddenAlbum;
  if (local != state.albumsById.end()) return std::nullopt;
  return ExcludedReason::albumMissing;
}

bool reviveExcludedRows(SyncEngineState& state) {
  std::vector<SyncMediaManifestItem> revived;
  for (const auto& [id, excluded] : state.excludedRows()) {
    // Without the stored item there is no manifest row to owe again, so the entry stays excluded.
    if (!excluded.item) continue;
    const SyncMediaManifestItem& row = *excluded.item;
    bool revives = false;
    if (excluded.reason == ExcludedReason::unsafeId) {
      revives = isSafeSyncId(row.clientMediaId) && isSafeSyncId(row.clientAlbumId.value_or(""));
    } else if (excluded.reason == ExcludedReason::unlistableName) {
      revives = false;  // the name stays what it is
    } else {
      // Judged afresh from the present state, so a row whose missing album has arrived but is
      // hidden stays excluded.
      revives = !albumExclusion(state, row.clientAlbumId);
    }
    if (revives) revived.push_back(row);
  }
  // Done after the walk, since it removes entries from the excluded rows. A row that already has a
  // record loses its exclusion without a new download, yet still counts as revived.
  for (const SyncMediaManifestItem& row : revived) {
    state.removeExcludedRow(row.clientMediaId);
    if (state.record(row.clientMediaId) == nullptr) oweDownload(state, row);
  }
  return !revived.empty();
}

}  // namespace lumarex
