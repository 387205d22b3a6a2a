// The media push: the scan of the album folders, the records tied to where
// their files are now, the uploads, and the deletions of files gone.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "core/async.hpp"
#include "core/log.hpp"
#include "core/on_worker.hpp"
#include "core/timers.hpp"
#include "media/library/file_extensions.hpp"
#include "media/library/media_paths.hpp"
#include "models/sync/run_budget.hpp"
#include "providers/settings_provider.hpp"
#include "providers/sync/album_ownership.hpp"
#include "providers/sync/push_album_sight.hpp"
#include "providers/sync/push_phase.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_state_persistence.hpp"
#include "services/sync/sync_media_ids.hpp"
#include "services/sync/sync_repository.hpp"

namespace lumarex {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 127 can be where char is signed.
std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string baseNameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// "IMG_1 (2).jpg" → "IMG_1.jpg"; other names unchanged.
std::string withoutDuplicateSuffix(const std::string& name) {
  // Needs an extension after the bracket and removes one suffix only: "a (2) (3).jpg" becomes "a
  // (2).jpg", while "a (2)" stays.
  static const std::regex suffix(R"( \(\d+\)(\.[^.]*)$)");
  return std::regex_replace(name, suffix, "$1");
}

// Hands the UI thread back to the event loop once a slice of work has run
// for a few milliseconds, so a long pass over the library never stalls it.
class SliceClock {
 public:
  // Reads the clock on each 16th call only, to keep the check cheap in tight loops. A single slow
  // item can therefore run past the 3 milliseconds.
  bool due() {
    if (++count_ % 16 != 0) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < std::chrono::milliseconds(3)) return false;
    start_ = now;
    return true;
  }
  void restart() { start_ = std::chrono::steady_clock::now(); }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  unsigned count_ = 0;
};

// Lets a fresh camera file go up while older files must wait. Without a pending cursor there is no
// time to compare with, and the answer is false.
bool isRecentCameraFile(const SyncEngineState& state, const SettingsProvider& settings,
                        const LocalSyncMediaFile& file) {
  const std::optional<std::string>& camera = settings.cameraAlbumId();
  if (!camera || *camera != file.albumId || !state.pendingManifestCursor) return false;
  return file.modifiedAt > *state.pendingManifestCursor;
}

}  // namespace

// Ties a listed file to a record or suppression stored under another spelling of the same Android
// storage path. Without this, the file would look new and the old path would look deleted.
Task<void> PushPhase::reanchorByPlace(const RunContext& run, const std::vector<LocalSyncMediaFile>& kept,
                                      const PathSet& scannedPaths) {
  std::optional<SyncMap<std::string>> recordsByFolded;
  std::optional<SyncMap<std::string>> suppressedByFolded;
  SliceClock slices;
  for (const LocalSyncMediaFile& file : kept) {
    if (slices.due()) {
      co_await yieldToLoop();
      if (!run.current()) co_return;
    }
    const bool recorded = state_.recordForPath(file.path) != nullptr;
    const bool suppressed = state_.suppressedMedia.contains(file.path);
    // Nothing is left to find: the record matches, and the suppression matches too or there are
    // none.
    if (recorded && (suppressed || state_.suppressedMedia.empty())) continue;
    const std::string folded = foldAndroidStorageSpelling(file.path);
    if (!recorded) {
      // Built at the first file that needs it, so a push where all paths match does not fold the
      // whole index.
      if (!recordsByFolded) {
        recordsByFolded.emplace();
        for (const auto& [path, id] : state_.pathIndex()) {
          // A path that was listed itself keeps its record; only paths not found may move.
          if (!scannedPaths.contains(path)) recordsByFolded->insert_or_assign(foldAndroidStorageSpelling(path), id);
        }
      }
      if (auto found = recordsByFolded->find(folded); found != recordsByFolded->end()) {
        const std::string id = found->second;
        // One old path can serve one file only, even if two listed files fold to the same text.
        recordsByFolded->erase(found);
        // The lookup table may be older than the last yield, so the record is read again and must
        // still be unlisted and fold to the same path.
        const SyncMediaRecord* record = state_.record(id);
        if (record != nullptr && !scannedPaths.contains(record->localPath) &&
            foldAndroidStorageSpelling(record->localPath) == folded) {
          SyncMediaRecord::Changes changes;
          changes.localPath = file.path;
          state_.storeRecord(record->copyWith(changes));
        }
      }
    }
    if (!suppressed && !state_.suppressedMedia.empty()) {
      if (!suppressedByFolded) {
        suppressedByFolded.emplace();
        for (const auto& [path, entry] : state_.suppressedMedia) {
          if (!scannedPaths.contains(path))
            suppressedByFolded->insert_or_assign(foldAndroidStorageSpelling(path), path);
        }
      }
      if (auto found = suppressedByFolded->find(folded); found != suppressedByFolded->end()) {
        const std::string oldPath = found->second;
        suppressedByFolded->erase(found);
        // A map key cannot be changed in place; the entry is taken out, given the new path and put
        // back whole.
        auto entry = state_.suppressedMedia.extract(oldPath);
        if (!entry.empty()) {
          entry.key() = file.path;
          entry.mapped().localPath = file.path;
          state_.suppressedMedia.insert(std::move(entry));
        }
      }
    }
  }
}

// The order of the steps matters. Files are listed, then moved files are matched to their records
// by place, by name and by content, and only then is it judged which albums are absent. Uploads
// follow, and deletions come last, for the records no file was matched to. Skipping a matching
// step would turn a moved file into an upload and a deletion.
Task<void> PushPhase::pushMedia(const RunContext& run, std::vector<Album> albums, RunBudget& budget,
                                const SyncTuning& tuning) {
  if (state_.readOnlyRun) co_return;
  budget.pushing = true;
  state_.lastFullScanAt = with_.now();
  // Cleared before the listing, so a change reported while it runs sets the flag again and is not
  // lost.
  state_.localLibraryDirty = false;

  const bool accessHeld = co_await records_.checkMediaLocationAccess();
  if (!run.current()) co_return;

  std::vector<Album> editable;
  PushAlbumSight sight;
  for (const Album& album : albums) {
    if (!album.canEditMedia) continue;
    editable.push_back(album);
    sight.pushed.insert(album.id);
  }
  // Each file is kept under the one album that owns it, with the folders of
  // every given album taken into account. The same path is never listed
  // twice, so the listed paths are the kept ones.
  LocalSyncScanResult scan =
      co_await scanAlbumsForSync(with_.scanner, state_, std::move(editable), albums, run.stopToken());
  if (!run.current()) co_return;
  std::vector<LocalSyncMediaFile>& kept = scan.files;
  SliceClock slices;
  PathSet scannedPaths;
  scannedPaths.reserve(kept.size());
  for (const LocalSyncMediaFile& file : kept) {
    if (slices.due()) {
      co_await yieldToLoop();
      if (!run.current()) co_return;
    }
    scannedPaths.insert(file.path);
  }
  sight.scanned.insert(scan.scannedAlbumIds.begin(), scan.scannedAlbumIds.end());

  co_await reanchorByPlace(run, kept, scannedPaths);
  if (!run.current()) co_return;

  co_await yieldToLoop();
  if (!run.current()) co_return;
  const PathSet& keptPaths = scannedPaths;
  // The old map is swapped out and freed on a worker, since destroying a large one would hold up
  // the UI thread.
  co_await onWorker([last = std::exchange(state_.scanFingerprints, {})]() mutable { auto freed = std::move(last); });
  if (!run.current()) co_return;
  for (const LocalSyncMediaFile& file : kept) {
    if (slices.due()) {
      co_await yieldToLoop();
      if (!run.current()) co_return;
    }
    state_.scanFingerprints.insert_or_assign(file.path, file.fingerprint);
  }
  SyncIds seen;
  state_.pendingUploads.clear();
  state_.tooLargePathsInRun.clear();

  // The absence check further down visits listed albums only, so one that was not listed keeps
  // this mark for the whole push.
  for (const std::string& id : sight.pushed) {
    if (!sight.scanned.contains(id)) state_.absentAlbumIds.insert(id);
  }

  // Suppressed files that a complete listing of their album did not find are
  // gone.
  std::vector<std::string> scannedFolders;
  for (const std::string& id : sight.scanned) {
    const auto album = state_.albumsById.find(id);
    if (album == state_.albumsById.end() || !album->second.directoryPath || album->second.directoryPath->empty()) {
      continue;
    }
    std::string folder = std::filesystem::path(*album->second.directoryPath).lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The closing slash keeps "/DCIM/Cam" from matching files in "/DCIM/Camera/".
    scannedFolders.push_back(folder + "/");
  }
  // A suppression goes only if its file was not listed and its path lies in a fully listed folder.
  // In a folder not listed, a missing file proves nothing.
  std::erase_if(state_.suppressedMedia, [&](const auto& entry) {
    if (scannedPaths.contains(entry.first)) return false;
    const std::string path = std::filesystem::path(entry.first).lexically_normal().string();
    return std::any_of(scannedFolders.begin(), scannedFolders.end(),
                       [&](const std::string& folder) { return path.starts_with(folder); });
  });

  // By name: a record whose file is gone takes an unrecorded file of its
  // album with the same name, or the name without a duplicate suffix.
  co_await yieldToLoop();
  if (!run.current()) co_return;
  SyncMap<std::string> unrecordedByName;
  for (const LocalSyncMediaFile& file : kept) {
    if (slices.due()) {
      co_await yieldToLoop();
      if (!run.current()) co_return;
    }
    if (state_.recordForPath(file.path) == nullptr) {
      // If names in one album differ only in case or subfolder, the first file listed keeps the
      // place.
      unrecordedByName.try_emplace(file.albumId + "|" + lowerCase(file.fileName), file.path);
    }
  }
  if (!unrecordedByName.empty()) {
    std::vector<SyncMediaRecord> candidates;
    for (const auto& [id, record] : state_.mediaRecords()) {
      if (sight.scanned.contains(record.albumId) && !keptPaths.contains(record.localPath)) {
        // Copied, because storing records below changes the map being read here.
        candidates.push_back(record);
      }
    }
    for (const SyncMediaRecord& record : candidates) {
      const std::string name = lowerCase(baseNameOf(record.localPath));
      // The exact name is tried first. A record for "IMG_1 (2).jpg" takes that name if it is
      // there, and "IMG_1.jpg" only otherwise.
      auto hit = unrecordedByName.find(record.albumId + "|" + name);
      if (hit == unrecordedByName.end())
        hit = unrecordedByName.find(record.albumId + "|" + withoutDuplicateSuffix(name));
      if (hit == unrecordedByName.end()) continue;
      SyncMediaRecord::Changes changes;
      // Only the path moves. The old fingerprint stays, so a file with other content is still
      // noticed in the upload loop.
      changes.localPath = hit->second;
      unrecordedByName.erase(hit);
      state_.storeRecord(record.copyWith(changes));
    }
  }

  // By content: a record whose file is gone takes the first unrecorded file
  // of its album with its size and its bytes.
  {
    // The records are read in id order across yields to the event loop.
    std::vector<SyncMediaRecord> candidates;
    for (auto at = state_.mediaRecords().begin(); at != state_.mediaRecords().end();) {
      if (slices.due()) {
        const std::string next = at->first;
        co_await yieldToLoop();
        if (!run.current()) co_return;
        // The iterator may be invalid after the yield, so the walk resumes by id. If "b" was
        // removed meanwhile, it goes on with "c".
        at = state_.mediaRecords().lower_bound(next);
        continue;
      }
      const SyncMediaRecord& record = at->second;
      if (record.checksumSha256 && !record.checksumSha256->empty() && sight.scanned.contains(record.albumId) &&
          !state_.absentAlbumIds.contains(record.albumId) && record.fingerprintSize() &&
          !keptPaths.contains(record.localPath)) {
        candidates.push_back(record);
      }
      ++at;
    }
    SyncIds claimed;
    for (const SyncMediaRecord& record : candidates) {
      std::vector<const LocalSyncMediaFile*> sameSize;
      for (const LocalSyncMediaFile& file : kept) {
        // Size is compared first, so that only files which could match have their content read.
        if (file.albumId == record.albumId && file.sizeBytes == *record.fingerprintSize() &&
            state_.recordForPath(file.path) == nullptr && !claimed.contains(file.path)) {
          sameSize.push_back(&file);
        }
      }
      // Of several identical copies the one with the lowest path is taken, whatever order the scan
      // gave.
      std::sort(sameSize.begin(), sameSize.end(), [](auto* a, auto* b) { return a->path < b->path; });
      for (const LocalSyncMediaFile* file : sameSize) {
        const std::optional<std::string> hash = co_await records_.contentHash(*file);
        if (!run.current()) co_return;
        // A file that could not be hashed has no value here and cannot equal the record's
        // checksum, which is known to be set.
        if (hash != record.checksumSha256) continue;
        claimed.insert(file->path);
        state_.suppressedMedia.erase(file->path);
        SyncMediaRecord moved = record;
        moved.localPath = file->path;
        // The local checksum belongs to the old fingerprint and must not be kept for another one.
        if (moved.fingerprint != file->fingerprint) moved.localChecksum.reset();
        // With the new fingerprint in the record, the upload loop sees the file as unchanged and
        // sends nothing.
        moved.fingerprint = file->fingerprint;
        state_.storeRecord(std::move(moved));
        break;
      }
    }
  }

  // An album listed whole counts as absent while none of its recorded files
  // is found there (a folder emptied by an unmount, another disk in its
  // place): its records are not taken as deleted. Judged on the records as
  // the scan found them, before this push uploads anything into the album.
  {
    SyncIds withRecords;
    SyncIds withFound;
    for (auto at = state_.mediaRecords().begin(); at != state_.mediaRecords().end();) {
      if (slices.due()) {
        const std::string next = at->first;
        co_await yieldToLoop();
        if (!run.current()) co_return;
        at = state_.mediaRecords().lower_bound(next);
        continue;
      }
      const SyncMediaRecord& record = at->second;
      withRecords.insert(record.albumId);
      if (keptPaths.contains(record.localPath)) withFound.insert(record.albumId);
      ++at;
    }
    for (const std::string& albumId : sight.scanned) {
      // With 200 records and no file found, the album is absent and nothing of it is deleted; with
      // one file found, the other 199 count as deleted. An album without records has nothing to
      // lose and is cleared.
      if (withRecords.contains(albumId) && !withFound.contains(albumId)) {
        state_.absentAlbumIds.insert(albumId);
      } else {
        state_.absentAlbumIds.erase(albumId);
      }
    }
  }
  co_await yieldToLoop();
  if (!run.current()) co_return;
  slices.restart();

  for (const LocalSyncMediaFile& file : kept) {
    if (slices.due()) co_await yieldToLoop();
    if (!run.current()) co_return;
    if (auto suppressed = state_.suppressedMedia.find(file.path); suppressed != state_.suppressedMedia.end()) {
      // Still the file that was suppressed. A changed fingerprint lifts the suppression, and the
      // file goes on as an ordinary one.
      if (suppressed->second.fingerprint == file.fingerprint) continue;
      state_.suppressedMedia.erase(suppressed);
    }
    const SyncMediaRecord* ownRecord = state_.recordForPath(file.path);
    const bool own = ownRecord != nullptr;
    const std::string id = own ? ownRecord->clientMediaId : derivedSyncMediaId(file.albumId, file.relativePath);
    // A copy, since the stored record may change during the waits below.
    std::optional<SyncMediaRecord> rec;
    if (const SyncMediaRecord* found = state_.record(id)) rec = *found;
    // The id derived for this file already belongs to another file that is still present. The file
    // is then treated as having no record, and the upload is told so.
    const bool idTakenLocally = !own && rec && rec->localPath != file.path && keptPaths.contains(rec->localPath);
    if (idTakenLocally) rec.reset();
    // Noted before the checks below, so a file that is held, too large or waiting does not have
    // its record deleted at the end.
    seen.insert(id);

    // Holds keep new files back only; files with a record pass.
    if (!rec &&
        (state_.displacedUploadHolds.contains(file.albumId) || state_.newAlbumHolds.contains(file.albumId) ||
         state_.cameraUploadHolds.contains(file.albumId) || state_.cameraElsewhereHolds.contains(file.albumId))) {
      continue;
    }
    if (state_.failedAlbumsInRun.contains(file.albumId)) continue;
    // While the manifest is not fully read, a file without a record may already be known to the
    // service, so it waits. Recent camera files are let through.
    if (!rec && state_.manifestWindowIncomplete() && !isRecentCameraFile(state_, with_.settings, file)) {
      state_.pendingUploads.push_back(file);
      continue;
    }
    if (rec && rec->fingerprint == file.fingerprint && rec->albumId == file.albumId) {
      if (rec->localPath != file.path) {
        SyncMediaRecord::Changes changes;
        changes.localPath = file.path;
        state_.storeRecord(rec->copyWith(changes));
      }
      continue;
    }

    if (isRawImagePath(file.path) && !(state_.status && state_.status->rawSupport)) continue;
    const std::optional<std::int64_t> maxUpload = state_.status ? state_.status->maxUploadBytes : std::nullopt;
    // A missing limit or one of 0 means no limit. A fingerprint already listed as too large is not
    // tried again.
    if ((maxUpload && *maxUpload > 0 && *maxUpload < file.sizeBytes) ||
        std::find(state_.tooLargeFingerprints.begin(), state_.tooLargeFingerprints.end(), file.fingerprint) !=
            state_.tooLargeFingerprints.end()) {
      state_.tooLargeInRun.insert(file.fingerprint);
      state_.tooLargePathsInRun.insert(file.path);
      continue;
    }
    if (state_.uploadsBlockedByStorage) {
      state_.uploadsWaitingForStorage = true;
      continue;
    }
    if (rec && rec->albumId == file.albumId && rec->checksumSha256 && !rec->checksumSha256->empty()) {
      const std::optional<std::string> hash = co_await records_.contentHash(file);
      if (!run.current()) co_return;
      if (hash == rec->checksumSha256) {
        // Touched, not changed: the record follows, nothing goes up.
        SyncMediaRecord::Changes changes;
        changes.localPath = file.path;
        changes.fingerprint = file.fingerprint;
        state_.storeRecord(rec->copyWith(changes));
        co_await persistence_.persistStateThrottled();
        if (!run.current()) co_return;
        co_await yieldToLoop();
        if (!run.current()) co_return;
        continue;
      }
    }
    if (state_.adoptionReplay && !isRecentCameraFile(state_, with_.settings, file)) continue;
    if (!accessHeld) {
      state_.uploadsHeldForLocationAccess = true;
      continue;
    }
    // A quota of 1 is 1,073,741,824 bytes: with 1,073,000,000 used, a file of 800,000 is held back
    // and one of 741,824 just fits. Later files are still looked at, since a smaller one may fit.
    if (budget.quotaRefused ||
        (state_.status && state_.status->storageQuotaGb >= 1 &&
         state_.status->storageQuotaGb * (std::int64_t{1} << 30) < state_.status->usedStorageBytes + file.sizeBytes)) {
      budget.quotaReached = true;
      continue;
    }
    const bool allowed =
        !state_.lastTransport || transportAllowsTransfers(*state_.lastTransport, with_.settings.syncOnMobileData());
    if (!allowed || !budget.admits(file.sizeBytes)) {
      if (!allowed) state_.networkDeferred = true;
      state_.pendingUploads.push_back(file);
      continue;
    }
    ScannedFileUploadOptions options;
    options.mediaId = id;
    // A file without a record of its own counts as new even if its derived id is known.
    options.expectNew = !own || state_.uploadAsNew().contains(id);
    options.idTakenLocally = idTakenLocally;
    if (rec && !options.expectNew && !rec->isUploadPlaceholder()) {
      // An edit would replace the service's copy: not while a newer copy
      // waits to come down (its download keeps both), nor before this run's
      // pull has looked for one.
      if (state_.serviceCopyWaits(id)) continue;
      if (!state_.pulledInRun) {
        state_.editsAwaitingPull.push_back(file);
        continue;
      }
    }
    const std::optional<std::string> sent = co_await upload_.uploadScannedFile(run, file, budget, options, tuning);
    if (!run.current()) co_return;
    if (sent) {
      // The upload may answer with another id than the one derived. Unless it is noted here, the
      // record just made would look unmatched and be deleted below.
      seen.insert(*sent);
      state_.transfersDone += 1;
      co_await persistence_.persistState();
      if (!run.current()) co_return;
      if (tuning.pauseBetweenItems.count() > 0) {
        co_await delay(with_.timers, tuning.pauseBetweenItems);
      } else {
        co_await yieldToLoop();
      }
    } else {
      co_await yieldToLoop();
    }
    if (!run.current()) co_return;
  }

  // The records this pass did not meet: `seen` does not change below, so the
  // others would be passed over anyway. Both lists are in id order and walked
  // side by side, across yields; new ids come only from a run's own steps, so
  // the walk meets the records there were when it began, less those gone.
  std::vector<std::string> ids;
  {
    auto met = seen.begin();
    for (auto at = state_.mediaRecords().begin(); at != state_.mediaRecords().end();) {
      if (slices.due()) {
        const std::string next = at->first;
        co_await yieldToLoop();
        if (!run.current()) co_return;
        at = state_.mediaRecords().lower_bound(next);
        continue;
      }
      const std::string& id = at->first;
      while (met != seen.end() && *met < id) ++met;
      // With records a, b, c and d and seen b and d, the list becomes a and c.
      if (met == seen.end() || *met != id) ids.push_back(id);
      ++at;
    }
  }
  std::int64_t sent = 0;
  for (const std::string& id : ids) {
    if (slices.due()) co_await yieldToLoop();
    if (!run.current()) co_return;
    const SyncMediaRecord* record = state_.record(id);
    // Asked again before each request, so an album marked absent or failed during this walk loses
    // no further media.
    if (record == nullptr || seen.contains(id) || !sight.fullySeen(record->albumId, state_)) continue;
    // Copied, because the record may be gone after the wait and the failure path still needs the
    // album.
    const std::string albumId = record->albumId;
    std::exception_ptr failure;
    try {
      co_await with_.syncRepository.deleteMedia(id, run.sessionToken().value_or(""));
    } catch (...) {
      failure = std::current_exception();
    }
    if (!run.current()) co_return;
    if (failure) {
      handleItemFailure(state_, failure, albumId);
      continue;
    }
    budget.deletionsSent += 1;
    ++sent;
    // The record goes only after the service has deleted the item. Removed earlier, a failed
    // request would leave nothing here to try again with.
    state_.removeRecord(id);
    co_await persistence_.persistStateThrottled();
    if (!run.current()) co_return;
    co_await yieldToLoop();
  }
  if (sent > 0) log::message("sync: the push sent " + std::to_string(sent) + " media deletions");
  // Freeing the lists of a large library takes longer than a slice.
  co_await onWorker([files = std::move(scan.files), paths = std::move(scannedPaths), met = std::move(seen)]() mutable {
    auto freed = std::make_tuple(std::move(files), std::move(paths), std::move(met));
  });
}

}  // namespace lumarex
