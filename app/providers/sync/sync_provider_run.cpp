// One sync run: admission, the checks, the phases in their order, the
// outcome and the finishing steps.
#include <algorithm>
#include <exception>

#include "core/cancelled.hpp"
#include "core/log.hpp"
#include "models/sync/run_budget.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/settings_provider.hpp"
#include "providers/sync/camera_album_steps.hpp"
#include "providers/sync/device_storage_outcome.hpp"
#include "providers/sync/library_changes.hpp"
#include "providers/sync/sync_provider.hpp"
#include "repositories/albums/album_repository.hpp"
#include "services/api/api_exception.hpp"
#include "services/sync/sync_repository.hpp"

namespace lumarex {

// What the finishing steps read of a run.
struct SyncProvider::RunEnd {
  // Made once the run passed its checks; without it the run moved nothing.
  std::optional<RunBudget> budget;
  // Set just before the budget, so a step that finds a budget may read the tuning too. It is a
  // copy, which keeps the limits of a run the same when the settings change under it.
  std::optional<SyncTuning> tuning;
  // Filled in when the credentials of the storage are on this device. Later in the run it decides
  // whether pending deletions are carried out from here.
  std::optional<StorageKind> deviceStorageKind;
};

// Gives the caller a task to await, where requestRun starts the same run and leaves nothing to
// wait for.
Task<void> SyncProvider::syncNow(std::string reason) {
  return tasks_.run(runSync(std::move(reason)), "Sync run failed");
}

void SyncProvider::requestRun(std::string reason) {
  tasks_.start(runSync(std::move(reason)), "Sync run failed");
}

// Once syncInProgress is set there is no early return: every path leads on to finishRun, which
// clears the flag. An early co_return added in between would leave the flag set and turn away all
// later runs.
Task<void> SyncProvider::runSync(std::string reason) {
  // Admission.
  if (!state_.loaded || !canCheckRemoteStatus()) co_return;
  // A pause ends here only for a reason listed in kManualReasons. Any other reason leaves the
  // state untouched, so timers and network changes cannot undo the user's pause.
  if (state_.pausedByUser) {
    if (std::find(std::begin(kManualReasons), std::end(kManualReasons), reason) == std::end(kManualReasons)) co_return;
    state_.pausedByUser = false;
  }
  // A second run is not started beside the first. The request is remembered as a flag without its
  // reason, and finishRun turns it into a run called "queued". A poll is dropped, since the timer
  // brings the next one.
  if (state_.syncInProgress) {
    if (reason != "poll") state_.syncQueued = true;
    co_return;
  }
  state_.syncInProgress = true;
  state_.lastAttemptAt = now();
  lastRunReason_ = reason;
  notifyListeners();
  // Made before the first suspension, so it holds the generation this run began with. stopSync
  // moves the generation on, and the steps ask run.current() after suspending so that an outdated
  // run writes nothing more into the state.
  const RunContext run(state_.runGeneration, life_.token(), [this] { return identity(); });

  RunEnd end;
  // The handlers below only note the kind, because C++ allows no co_await inside a catch block and
  // recording the failure has to suspend.
  std::optional<SyncUiErrorKind> failure;
  try {
    co_await runSteps(run, reason, end);
  } catch (const ApiException& error) {
    failure = classifyApiError(error);
    log::message(std::string("sync: the run for \"") + reason + "\" failed: " + error.what());
  } catch (const DeviceStorageUnavailableException& error) {
    failure = errorKindForDeviceStorage(error.reason());
  } catch (const Cancelled&) {
    // The run's work was stopped (a stop or a reset): nothing to report.
  } catch (const std::exception& error) {
    failure = SyncUiErrorKind::generic;
    log::warning(std::string("sync: the run for \"") + reason + "\" failed: " + error.what());
  }
  if (failure) co_await recordFailure(run, *failure);
  // Reached after success, failure and cancellation alike. What the run had put into end before an
  // exception is still there, so transfers made before a failure count as progress.
  finishRun(end);
}

Task<void> SyncProvider::recordFailure(const RunContext& run, SyncUiErrorKind kind) {
  // A run that no longer works for this session reports nothing.
  if (!run.current()) co_return;
  state_.lastErrorKind = kind;
  // Started without being awaited, so the run can end while the token is still being checked.
  if (kind == SyncUiErrorKind::auth) tasks_.start(with_.auth.validateToken(), "Token check after sync failed");
  co_await persistIfUsable();
}

// Ends in one of three ways: an early return that sets the state itself, an exception that runSync
// maps to an error kind, or the full path through the phases. Every check of run.current() that
// fails returns without persisting, as the state may by then belong to another session.
Task<void> SyncProvider::runSteps(const RunContext& run, const std::string& reason, RunEnd& end) {
  if (!state_.persistenceAvailable) {
    state_.lastErrorKind = SyncUiErrorKind::localStorage;
    co_return;
  }

  const bool allowed = co_await networkAllowsSync();
  if (!run.current()) co_return;
  // Waiting for the network is not an error, so the last outcome stays as it was. The flag left
  // set here is what lets handleTransportChange and handleSettingsChange ask for a new run.
  if (!allowed) {
    state_.networkDeferred = true;
    co_return;
  }
  state_.networkDeferred = false;

  const SyncStatus status = co_await with_.syncRepository.fetchStatus(run.sessionToken().value_or(""));
  if (!run.current()) co_return;
  state_.status = status;
  // Server time minus device time: a server at 12:00:05 and a device at 12:00:00 give +5 seconds.
  // The time the answer took to arrive is part of the offset.
  state_.serverClockOffset = status.serverTime - now();
  // Must follow the assignment of the status, from which the poll interval is worked out.
  restartPollingIfIntervalChanged();
  // With sync disabled but readOnly set the run goes on as a read-only one. With both off it ends
  // below, clearing any earlier error, because a disabled account is no failure.
  state_.readOnlyRun = !status.syncEnabled && status.readOnly;
  if (!status.syncEnabled && !state_.readOnlyRun) {
    state_.lastErrorKind.reset();
    co_await persistence_.persistState();
    co_return;
  }

  // Storage held on this device must be usable before anything moves.
  state_.deviceStorageLocationId.reset();
  if (status.storage.credentialsOnDevice()) {
    end.deviceStorageKind = status.storage.kind;
    std::optional<std::string> locationId = status.storage.locationId;
    // Storage that is configured but has no location id yet gets one first, since the availability
    // check and the state below both use it.
    if (!locationId && status.storage.configured) {
      locationId =
          co_await with_.syncRepository.adoptOwnStorageLocation(*status.storage.kind, run.sessionToken().value_or(""));
      if (!run.current()) co_return;
    }
    const auto unavailable =
        co_await with_.syncRepository.deviceStorageUnavailableReason(*status.storage.kind, locationId);
    if (!run.current()) co_return;
    // This return comes before the budget is made, so finishRun sees no progress and plans no
    // continuation.
    if (unavailable) {
      state_.lastErrorKind = errorKindForDeviceStorage(*unavailable);
      co_await persistence_.persistState();
      co_return;
    }
    // Set only after the storage proved available. It was reset before the checks, so a run that
    // ends in between leaves no id of an earlier run behind.
    state_.deviceStorageLocationId = locationId;
  }

  // The folder is optional: a lookup that throws counts as having none, and the run carries on.
  std::optional<std::string> cameraFolder;
  try {
    cameraFolder = co_await with_.albumRepository.systemCameraFolderPath();
  } catch (const std::exception&) {
    cameraFolder.reset();
  }
  if (!run.current()) co_return;
  state_.cameraFolderPath = cameraFolder;

  state_.resetPerRun(status.storage.ownStorage && !status.storage.configured);
  end.tuning = with_.settings.syncTuning();
  end.budget.emplace(*end.tuning);

  // The reason alone is not enough for the short path. A "continuation" whose transfers are gone
  // by the time it starts becomes a full run.
  if (reason == "continuation" && hasPendingTransfers()) {
    co_await continuationSteps(run, end);
  } else {
    co_await fullRunSteps(run, reason, end);
  }
  if (!run.current()) co_return;

  if (end.deviceStorageKind && status.storage.pendingDeletions > 0) {
    co_await ownDeletions_.removeDeletedFromOwnStorage(run);
    if (!run.current()) co_return;
  }

  // stoppingOutcome may also mark the library dirty, so it is called once and its result kept. A
  // stopped run skips the reconcile and leaves the time of the last success alone.
  if (auto stopped = stoppingOutcome(*end.budget)) {
    state_.lastErrorKind = stopped;
  } else {
    // A run that used up its budget with transfers still waiting is not yet a success. The time
    // moves when a later run empties the queue.
    if (!hasPendingTransfers()) state_.lastSuccessfulSyncAt = now();
    co_await reconcile_.considerReconcile(run, status);
    if (!run.current()) co_return;
    state_.lastErrorKind = reportedOutcome();
  }
  co_await persistence_.persistState();
}

// The outcomes of a run stopped short: storage not set up, the quota, items
// that failed.
std::optional<SyncUiErrorKind> SyncProvider::stoppingOutcome(const RunBudget& budget) {
  // The order is the priority: a run with both a reached quota and failed items reports the quota.
  // Blocked storage counts only if uploads actually wait for it.
  if (state_.uploadsBlockedByStorage && state_.uploadsWaitingForStorage)
    return SyncUiErrorKind::ownStorageNotConfigured;
  if (budget.quotaReached) {
    // The deletions sent may have freed space that the next scan can use.
    if (budget.deletionsSent > 0) state_.localLibraryDirty = true;
    return SyncUiErrorKind::quota;
  }
  if (state_.itemFailuresInRun > 0) return SyncUiErrorKind::partial;
  return std::nullopt;
}

// What a run that went through reports of what still waits, the first that
// applies; none when nothing does.
std::optional<SyncUiErrorKind> SyncProvider::reportedOutcome() const {
  if (state_.uploadsHeldForLocationAccess) return SyncUiErrorKind::mediaLocationAccessMissing;
  if (!state_.tooLargeInRun.empty()) return SyncUiErrorKind::filesTooLarge;
  if (state_.libraryComparison == SyncLibraryComparison::differsAfterReconcile || state_.parkedDownloadCount() > 0) {
    return SyncUiErrorKind::libraryDiffers;
  }
  if (state_.cameraAlbum.questionOpen() && state_.hasCameraFolder()) return SyncUiErrorKind::cameraAlbumUnanswered;
  if (state_.cameraElsewhereAlbumId && !state_.cameraElsewhereHolds.empty()) {
    return SyncUiErrorKind::cameraAlbumElsewhere;
  }
  if (!state_.overlappingAlbums.empty()) return SyncUiErrorKind::albumsOverlap;
  if (state_.heldAlbumCount() > 0) return SyncUiErrorKind::albumsHeld;
  return std::nullopt;
}

// Works off what earlier runs queued, without a library scan, album push or new manifest pull:
// uploads first, then conflict downloads, owed downloads and the current page.
Task<void> SyncProvider::continuationSteps(const RunContext& run, RunEnd& end) {
  RunBudget& budget = *end.budget;
  const SyncTuning& tuning = *end.tuning;
  LibraryChanges changes;
  co_await takeAlbums();
  if (!run.current()) co_return;
  refreshCameraHolds(state_);
  co_await push_.drainPendingUploads(run, budget, tuning);
  if (!run.current()) co_return;
  budget.pushing = false;
  co_await downloads_.drainConflictDownloads(run, budget, changes, tuning);
  if (!run.current()) co_return;
  co_await downloads_.drainOwedDownloads(run, budget, changes, tuning);
  if (!run.current()) co_return;
  co_await downloads_.drainCurrentPage(run, budget, changes, tuning);
  co_await pull_.maybeAdvanceManifestCursor(run);
  if (!run.current()) co_return;
  // The reconcile can finish only after the last page. While a cursor is pending or the window is
  // incomplete, it is left to a later run.
  if (state_.reconcile.active && !state_.pendingManifestCursor && !state_.manifestWindowIncomplete()) {
    co_await reconcile_.finishReconcile(run, changes);
    if (!run.current()) co_return;
  }
  co_await applyLibraryChanges(changes);
}

// Pushes before it pulls, except when there is no manifest yet or an adoption is replayed; then
// the pull comes first. The album list is a snapshot, so it is taken again after each step that
// may have changed the albums.
Task<void> SyncProvider::fullRunSteps(const RunContext& run, const std::string& reason, RunEnd& end) {
  RunBudget& budget = *end.budget;
  const SyncTuning& tuning = *end.tuning;
  LibraryChanges changes;
  std::vector<Album> albums = co_await takeAlbums();
  if (!run.current()) co_return;
  refreshCameraHolds(state_);
  if (co_await pull_.displaced().settleDisplacedAlbums(run, changes)) {
    if (!run.current()) co_return;
    co_await applyLibraryChanges(changes);
    if (!run.current()) co_return;
    albums = co_await takeAlbums();
  }
  if (!run.current()) co_return;

  // Both flags are persisted, so a replay interrupted by a restart goes on instead of beginning
  // again.
  if (state_.adoptionReplay && !state_.adoptionReplayStarted) {
    co_await adoption_.beginAdoptionReplay(run);
    if (!run.current()) co_return;
  }
  // Kept in a variable because the pull may set lastManifestAt. Testing the state again further
  // down could then pull a second time in the same run.
  const bool pullFirst = !state_.lastManifestAt || state_.adoptionReplay;
  if (pullFirst) {
    co_await pull_.pullRemoteManifest(run, budget, changes, tuning);
    if (!run.current()) co_return;
    state_.pulledInRun = true;
    co_await applyLibraryChanges(changes);
    if (!run.current()) co_return;
    if (co_await pull_.displaced().settleDisplacedAlbums(run, changes)) {
      if (!run.current()) co_return;
      co_await applyLibraryChanges(changes);
    }
    if (!run.current()) co_return;
    albums = co_await takeAlbums();
    if (!run.current()) co_return;
  }
  co_await takeCameraCensus(state_, run);
  if (!run.current()) co_return;
  if (co_await settleCameraAlbum(state_, changes, run)) {
    if (!run.current()) co_return;
    co_await applyLibraryChanges(changes);
    if (!run.current()) co_return;
    albums = co_await takeAlbums();
    if (!run.current()) co_return;
    refreshCameraHolds(state_);
  }
  if (!run.current()) co_return;

  co_await push_.pushAlbums(run);
  if (!run.current()) co_return;
  co_await moves_.pushPendingMoves(run);
  if (!run.current()) co_return;
  // Without a scan the uploads already queued still go out; only the search for new local changes
  // is left out.
  if (shouldScanLocalLibrary(reason, tuning)) {
    co_await push_.pushMedia(run, std::move(albums), budget, tuning);
  } else {
    co_await push_.drainPendingUploads(run, budget, tuning);
  }
  if (!run.current()) co_return;

  if (!pullFirst) {
    co_await pull_.pullRemoteManifest(run, budget, changes, tuning);
    if (!run.current()) co_return;
    state_.pulledInRun = true;
    co_await push_.uploadEditsAfterPull(run, budget, tuning);
    if (!run.current()) co_return;
  }
  co_await applyLibraryChanges(changes);
}

// With an interval of 6 hours, a poll 2 hours after the last scan skips it, while a "resume" at
// that moment scans. An interval of zero scans on every run.
bool SyncProvider::shouldScanLocalLibrary(const std::string& reason, const SyncTuning& tuning) const {
  if (state_.localLibraryDirty || reason != "poll" || tuning.fullScanInterval.count() == 0) return true;
  if (!state_.lastFullScanAt) return true;
  return now() - *state_.lastFullScanAt >= tuning.fullScanInterval;
}

// Clears the running flag before notifying, so listeners already see the run as ended.
void SyncProvider::finishRun(const RunEnd& end) {
  state_.syncInProgress = false;
  if (!state_.editsAwaitingPull.empty()) {
    // The run ended before its pull: the next scan finds the edits again.
    state_.editsAwaitingPull.clear();
    state_.localLibraryDirty = true;
  }
  rebuildCameraQuestion(state_);
  // Asks about the network again: if it came back since the run was deferred, it no longer holds
  // back a continuation.
  const bool heldByNetwork = state_.networkDeferred && !transfersAllowedNow();
  const bool pending = hasPendingTransfers();
  // The counters survive while work is left, so progress adds up over a chain of continuations
  // instead of starting from zero in each.
  if (!pending && !state_.manifestWindowIncomplete()) {
    state_.transfersDone = 0;
    state_.transfersTotal = 0;
  }
  notifyListeners();

  SyncRunEndFacts facts;
  facts.outcome = state_.lastErrorKind;
  facts.pausedByUser = state_.pausedByUser;
  facts.queued = state_.syncQueued;
  facts.pending = pending;
  // A run that ended before its budget was made moved nothing.
  facts.progress = (end.budget && end.budget->anyConsumed) || facts.outcome == SyncUiErrorKind::partial;
  facts.heldByNetwork = heldByNetwork;
  facts.pullQueueWaiting = !state_.pullQueue.empty();
  facts.reconcileStarted = state_.reconcileStartedInRun;
  // Cleared after its copy went into the facts; the other way round the queued request would be
  // lost.
  state_.syncQueued = false;
  if (auto next = followUpAfter(facts, with_.settings.syncTuning())) scheduleFollowUp(next->delay, next->reason);
  state_.reconcileStartedInRun = false;
}

// An error without a status code, or a 429, counts as a connection problem; a 503 falls through to
// generic.
SyncUiErrorKind SyncProvider::classifyApiError(const ApiException& error) {
  const std::optional<int> status = error.statusCode();
  if (!status || *status == 429) return SyncUiErrorKind::connection;
  if (*status == 401 || *status == 403) return SyncUiErrorKind::auth;
  if (*status == 507) return SyncUiErrorKind::quota;
  return SyncUiErrorKind::generic;
}

bool SyncProvider::continuesAfterError(std::optional<SyncUiErrorKind> kind) {
  return !kind || *kind == SyncUiErrorKind::partial || *kind == SyncUiErrorKind::filesTooLarge;
}

// With a base of 2 seconds, a partial run waits max(8, 30) = 30 seconds; with a base of 10 it
// waits 40. No error, or files that are too large, keep the plain base, as waiting would not help
// those.
std::chrono::milliseconds SyncProvider::continuationDelayFor(std::optional<SyncUiErrorKind> kind,
                                                             const SyncTuning& tuning) {
  const std::chrono::milliseconds base = tuning.continuationDelay;
  if (!kind || *kind == SyncUiErrorKind::filesTooLarge) return base;
  return std::max<std::chrono::milliseconds>(4 * base, std::chrono::seconds(30));
}

std::chrono::milliseconds SyncProvider::continuationDelayFor(std::optional<SyncUiErrorKind> kind) const {
  return continuationDelayFor(kind, with_.settings.syncTuning());
}

// The first rule that applies wins: a pause prevents everything, and a queued request goes before
// a continuation, which goes before a reconcile.
std::optional<SyncFollowUp> SyncProvider::followUpAfter(const SyncRunEndFacts& facts, const SyncTuning& tuning) {
  if (facts.pausedByUser) return std::nullopt;
  if (facts.queued) return SyncFollowUp{kQueuedDelay, "queued"};
  // A reached quota normally ends the chain, but a filled pull queue can still be worked off.
  const bool outcomeGoesOn =
      continuesAfterError(facts.outcome) || (facts.outcome == SyncUiErrorKind::quota && facts.pullQueueWaiting);
  // Progress is required so that a run which moved nothing does not schedule itself over and over.
  if (facts.pending && facts.progress && !facts.heldByNetwork && outcomeGoesOn) {
    return SyncFollowUp{continuationDelayFor(facts.outcome, tuning), "continuation"};
  }
  if (facts.reconcileStarted && !facts.outcome) return SyncFollowUp{kReconcileDelay, "reconcile"};
  return std::nullopt;
}

}  // namespace lumarex
