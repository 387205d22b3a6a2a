/*
 * Works through the queue of uploads left in the shared engine state, one file at a time. Each
 * entry is first judged from memory alone, and one that may go is then compared with the disk,
 * given a media id and handed to the uploader. Limits of the run live in the budget, while the
 * queue and the flags that report why files wait live in the state. Other work can run at every
 * suspension, so the run is tested after each one and a run no longer current returns at once.
 */
#include "providers/sync/push_phase.hpp"

#include <algorithm>
#include <utility>

#include "core/timers.hpp"
#include "media/library/file_extensions.hpp"
#include "models/sync/run_budget.hpp"
#include "providers/settings_provider.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_state_persistence.hpp"
#include "services/sync/sync_media_ids.hpp"

namespace lumarex {

namespace {

// A camera-album file changed after the cursor of the open manifest window:
// the one kind that goes up while the window or an adoption replay is open.
bool isRecentCameraFile(const SyncEngineState& state, const SettingsProvider& settings,
                        const LocalSyncMediaFile& file) {
  const std::optional<std::string>& camera = settings.cameraAlbumId();
  if (!camera || *camera != file.albumId) return false;
  // Without a cursor every file of the camera album counts as recent. The comparison is strict: a
  // file modified exactly at the cursor does not.
  return !state.pendingManifestCursor || file.modifiedAt > *state.pendingManifestCursor;
}

}  // namespace

// The first test that matches decides, so their order matters. A dropped file leaves the queue, a
// kept one stays while the drain moves on to the next, and stop ends the drain with the file still
// queued.
PushPhase::Verdict PushPhase::judgeWaiting(const LocalSyncMediaFile& file, RunBudget& budget) {
  const SyncMediaRecord* recorded = state_.recordForPath(file.path);
  const auto heldBy = [&](const SyncIds& holds) { return holds.contains(file.albumId); };
  // Holds bind only files without a record. A file already recorded goes on to the other tests
  // even if its album is held.
  if (recorded == nullptr && (heldBy(state_.displacedUploadHolds) || heldBy(state_.newAlbumHolds) ||
                              heldBy(state_.cameraUploadHolds) || heldBy(state_.cameraElsewhereHolds))) {
    return Verdict::drop;
  }
  if (state_.adoptionReplay && !isRecentCameraFile(state_, with_.settings, file)) return Verdict::drop;
  if (isRawImagePath(file.path) && !(state_.status && state_.status->rawSupport)) return Verdict::drop;
  // A missing status or a limit of zero or less sets no limit, and a file of exactly the limit
  // passes. Fingerprints already listed as too large are refused even then.
  const std::optional<std::int64_t> maxUpload = state_.status ? state_.status->maxUploadBytes : std::nullopt;
  const bool overLimit = maxUpload && *maxUpload > 0 && *maxUpload < file.sizeBytes;
  if (overLimit || std::find(state_.tooLargeFingerprints.begin(), state_.tooLargeFingerprints.end(),
                             file.fingerprint) != state_.tooLargeFingerprints.end()) {
    state_.tooLargeInRun.insert(file.fingerprint);
    state_.tooLargePathsInRun.insert(file.path);
    return Verdict::drop;
  }
  if (state_.failedAlbumsInRun.contains(file.albumId)) return Verdict::keep;
  // With a quota of 1, or 1,073,741,824 bytes, and 1,073,741,000 in use, a file of 824 bytes still
  // fits and one of 825 is kept. Keeping instead of stopping lets a smaller file further back go
  // up.
  if (state_.status && state_.status->storageQuotaGb >= 1 &&
      state_.status->storageQuotaGb * (std::int64_t{1} << 30) < file.sizeBytes + state_.status->usedStorageBytes) {
    budget.quotaReached = true;
    return Verdict::keep;
  }
  if (state_.manifestWindowIncomplete() && !isRecentCameraFile(state_, with_.settings, file)) return Verdict::keep;
  // Same content in the same album means there is nothing to send. This stands before the budget
  // so that such a file leaves the queue even when the budget is spent.
  if (recorded != nullptr && recorded->fingerprint == file.fingerprint && recorded->albumId == file.albumId) {
    return Verdict::drop;
  }
  if (!budget.admits(file.sizeBytes)) return Verdict::keep;
  // The transport is the same for every file, so the drain stops here instead of skipping one
  // entry. An unknown transport does not hold anything back.
  if (state_.lastTransport && !transportAllowsTransfers(*state_.lastTransport, with_.settings.syncOnMobileData())) {
    state_.networkDeferred = true;
    return Verdict::stop;
  }
  return Verdict::send;
}

Task<void> PushPhase::drainPendingUploads(const RunContext& run, RunBudget& budget, const SyncTuning& tuning) {
  if (state_.readOnlyRun) co_return;
  budget.pushing = true;
  if (state_.uploadsBlockedByStorage) {
    if (!state_.pendingUploads.empty()) state_.uploadsWaitingForStorage = true;
    co_return;
  }
  const bool access = co_await records_.checkMediaLocationAccess();
  if (!run.current()) co_return;
  if (!access) {
    // Read before the queue is cleared, or it would always be false.
    state_.uploadsHeldForLocationAccess = !state_.pendingUploads.empty();
    state_.pendingUploads.clear();
    state_.localLibraryDirty = true;
    co_return;
  }

  std::size_t at = 0;
  // Entries before `at` were kept. For A kept, B sent, C waiting: A moves `at` to 1, B is erased
  // there and C slides into its place, so only a kept entry advances the index.
  while (at < state_.pendingUploads.size()) {
    if (!run.current()) co_return;
    if (budget.quotaRefused) {
      budget.quotaReached = true;
      co_return;
    }
    // A copy, because the erase below and the suspensions after it would invalidate a reference
    // into the queue.
    const LocalSyncMediaFile file = state_.pendingUploads[at];
    const Verdict verdict = judgeWaiting(file, budget);
    if (verdict == Verdict::stop) co_return;
    if (verdict == Verdict::keep) {
      ++at;
      continue;
    }
    // Erased before the first suspension, while `at` is still sure to name this file. Whatever
    // happens afterwards, this loop does not put it back.
    state_.pendingUploads.erase(state_.pendingUploads.begin() + static_cast<std::ptrdiff_t>(at));
    if (verdict == Verdict::drop) continue;

    if (auto suppressed = state_.suppressedMedia.find(file.path);
        suppressed != state_.suppressedMedia.end() && suppressed->second.fingerprint == file.fingerprint) {
      continue;
    }
    const std::optional<LocalSyncFileStat> now = co_await with_.fileAccess.stat(file.path);
    if (!run.current()) co_return;
    // A file that went or changed since it was listed waits for the next scan.
    if (!now || now->size != file.sizeBytes || now->modified != file.modifiedAt) continue;

    ScannedFileUploadOptions options;
    const SyncMediaRecord* recorded = state_.recordForPath(file.path);
    if (recorded != nullptr) {
      options.mediaId = recorded->clientMediaId;
    } else {
      // The derived id may already belong to a record with another path. Only if a file still
      // exists at that path is the id reported as taken locally.
      options.mediaId = derivedSyncMediaId(file.albumId, file.relativePath);
      if (const SyncMediaRecord* holder = state_.record(options.mediaId);
          holder != nullptr && holder->localPath != file.path) {
        const auto other = co_await with_.fileAccess.stat(holder->localPath);
        if (!run.current()) co_return;
        options.idTakenLocally = other.has_value();
      }
    }
    options.expectNew = recorded == nullptr || state_.uploadAsNew().contains(options.mediaId);
    if (recorded != nullptr && !options.expectNew && !recorded->isUploadPlaceholder() &&
        state_.serviceCopyWaits(options.mediaId)) {
      // A newer copy of the item comes down first; its placement keeps this
      // edit as an item of its own, which the next scan sends.
      state_.localLibraryDirty = true;
      continue;
    }

    const std::optional<std::string> sent = co_await upload_.uploadScannedFile(run, file, budget, options, tuning);
    if (!run.current()) co_return;
    if (sent) {
      // Stored before the pause, so a run that ends during the pause has already recorded the
      // upload.
      co_await persistence_.persistState();
      if (!run.current()) co_return;
      if (tuning.pauseBetweenItems.count() > 0) {
        co_await delay(with_.timers, tuning.pauseBetweenItems);
        if (!run.current()) co_return;
      }
    }
  }
}

Task<void> PushPhase::uploadEditsAfterPull(const RunContext& run, RunBudget& budget, const SyncTuning& tuning) {
  if (state_.editsAwaitingPull.empty()) co_return;
  // Swaps the queues so that the drain sees only the edits. With P pending and E held back,
  // `waiting` becomes P, the pending queue E and the edits empty; if the budget keeps E, the queue
  // ends as P, E.
  std::vector<LocalSyncMediaFile> waiting =
      std::exchange(state_.pendingUploads, std::exchange(state_.editsAwaitingPull, {}));
  co_await drainPendingUploads(run, budget, tuning);
  if (!run.current()) co_return;
  budget.pushing = false;
  waiting.insert(waiting.end(), state_.pendingUploads.begin(), state_.pendingUploads.end());
  state_.pendingUploads = std::move(waiting);
}

}  // namespace lumarex
