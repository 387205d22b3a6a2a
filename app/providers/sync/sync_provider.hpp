#pragma once

#include <sigc++/connection.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_lifecycle_state.hpp"
#include "core/async_queue.hpp"
#include "core/change_notifier.hpp"
#include "core/generation.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "models/album.hpp"
#include "models/sync/sync_tuning.hpp"
#include "models/sync_ui_error_kind.hpp"
#include "providers/sync/adoption_phase.hpp"
#include "providers/sync/downloads_phase.hpp"
#include "providers/sync/manifest_pull_phase.hpp"
#include "providers/sync/media_moves_phase.hpp"
#include "providers/sync/own_storage_deletions_phase.hpp"
#include "providers/sync/push_phase.hpp"
#include "providers/sync/reconcile_phase.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_state_persistence.hpp"

namespace lumarex {

class ApiException;
class AppBoxOpener;
class RunBudget;

// What this platform gives the engine besides its six collaborators: the
// boxes, the local file access and scanner, the network monitor, the clock
// and the UI thread's timers. All outlive the engine.
struct SyncPlatform {
  AppBoxOpener& boxes;
  LocalSyncFileAccess& fileAccess;
  LocalSyncMediaScanner& scanner;
  NetworkStatusMonitor& networkMonitor;
  const Clock& clock;
  Timers& timers;
};

// What decides the follow-up of a run, read as the run ends.
struct SyncRunEndFacts {
  std::optional<SyncUiErrorKind> outcome;
  bool pausedByUser = false;
  // Another run was asked for during this one.
  bool queued = false;
  // Transfers still wait.
  bool pending = false;
  // The run transferred something, or some of its items failed.
  bool progress = false;
  // The network refused the run and still refuses transfers.
  bool heldByNetwork = false;
  // Downloads of the current manifest page wait.
  bool pullQueueWaiting = false;
  bool reconcileStarted = false;
};

// A run to start after a delay.
struct SyncFollowUp {
  std::chrono::milliseconds delay;
  std::string reason;

  bool operator==(const SyncFollowUp&) const = default;
};

// The sync engine: the one state holder of sync, built once by the
// composition root. It decides when a run starts (polling, the window coming
// back, local changes, settings, network and sign-in changes, follow-ups),
// runs at most one run at a time and reports each run's outcome through its
// state. Runs on the UI thread; its timers, listeners and runs end with it.
class SyncProvider : public ChangeNotifier {
 public:
  // Reasons that start a run while the user has paused sync, and lift the
  // pause.
  static constexpr std::string_view kManualReasons[] = {"manual",       "manual-retry",        "pull-to-refresh",
                                                        "share-accept", "storage-credentials", "camera-album"};
  static constexpr std::chrono::seconds kLocalChangeDebounce{2};
  static constexpr std::chrono::seconds kQueuedDelay{3};
  static constexpr std::chrono::seconds kReconcileDelay{3};
  static constexpr std::chrono::seconds kResumeAfter{30};
  // The poll interval without a usable status.
  static constexpr std::int64_t kDefaultPollSeconds = 45;

  SyncProvider(AlbumRepository& albumRepository, AlbumsProvider& albumsProvider, AuthProvider& auth,
               std::function<Task<bool>()> hasMediaLocationAccess, SettingsProvider& settings,
               SyncRepository& syncRepository, SyncPlatform platform);
  ~SyncProvider() override;
  SyncProvider(const SyncProvider&) = delete;
  SyncProvider& operator=(const SyncProvider&) = delete;

  // Set from outside after construction.
  void setTrashFileForSync(
      std::function<Task<std::optional<TrashOutcome>>(std::string path, std::string albumId)> trash);
  void setOnSharedMoveRefused(std::function<void(int count)> notice);

  // Opens and reads the stored state, settles a change of user, sweeps stale
  // staging files, starts listening to the network and polling, and starts
  // the "startup" run. Once, after the first frame; never fails.
  Task<void> load();

  // One run for `reason` (admission first); ends when the run ended, at once
  // when it was not admitted. Never fails.
  Task<void> syncNow(std::string reason);

  // ---- Triggers and user actions ---------------------------------------------

  // A local change: the next run scans fully; 2 s after the last change of a
  // burst a run with its reason starts.
  void scheduleLocalLibrarySync(std::string reason);
  // The user's pause.
  void stopSync();
  // Empties the engine for a user (none when signed out); writes nothing.
  void resetState(std::optional<std::int64_t> userId);
  // resetState, then the stored state is wiped (not waited for).
  void clearStateForUser(std::int64_t userId);
  // Forgets all sync state, in memory and in the box.
  Task<void> purgeLocalState(bool notify = true);
  void cancelScheduledRuns();
  void didChangeAppLifecycleState(AppLifecycleState state);
  // Writes the state as the last window goes (what `detached` starts),
  // for a host that keeps the process up until the write ends.
  Task<void> persistBeforeExit();
  void restartPolling();
  // The poll interval asked for by the last status (45 s without one, or
  // when it asks for none), at least the level's poll floor.
  std::int64_t pollIntervalSeconds() const;

  // ---- Hooks of the local library ----------------------------------------------

  Task<void> noteAlbumDeleted(std::string albumId);
  Task<void> noteRestoredLocalFile(std::string path);
  // Old path to new path of each moved file, all now in `targetAlbumId`.
  Task<void> recordLocalMediaMoves(std::map<std::string, std::string> moves, std::string targetAlbumId);
  // The album's folder moved by a rename: what the engine keeps by path
  // follows it, and is written before this ends.
  Task<void> recordLocalAlbumDirectoryMove(std::string albumId, std::string oldPath, std::string newPath);
  // Before `load` every hook only marks the library for a full scan.

  // ---- Read-only values -----------------------------------------------------------

  const SyncEngineState& state() const { return state_; }
  bool loaded() const { return state_.loaded; }
  bool syncInProgress() const { return state_.syncInProgress; }
  bool networkDeferred() const { return state_.networkDeferred; }
  std::optional<SyncUiErrorKind> lastErrorKind() const { return state_.lastErrorKind; }
  std::optional<SyncTime> lastSuccessfulSyncAt() const { return state_.lastSuccessfulSyncAt; }
  const std::optional<SyncStatus>& status() const { return state_.status; }
  std::size_t pendingUploadCount() const { return state_.pendingUploads.size(); }
  SyncRepository& repository() { return with_.syncRepository; }

  bool syncEnabled() const;
  bool libraryDownloadsFromAccount() const { return accountUsable() && syncEnabled(); }
  bool accountLibraryDownloaded() const;
  // None when it cannot be told yet.
  std::optional<bool> accountHasLibrary() const;
  std::size_t syncedMediaCount() const;
  std::size_t syncedAlbumCount() const;
  std::int64_t storageQuotaGb() const;
  std::size_t pendingDownloadCount() const;
  bool hasPendingTransfers() const;
  std::optional<std::string> cameraAlbumElsewhereFolder() const;
  bool deviceSyncSupported() const { return true; }
  // The media files that exist only on this device, for the sign-out
  // warning; none when that cannot be told (a failed scan), never a guess
  // of 0.
  Task<std::optional<std::int64_t>> localOnlyMediaCount();

  // ---- Camera album question -----------------------------------------------------
  // No question ever opens on this platform (it has no camera folder); the
  // operations keep their rules for a state that holds one.

  // The choices of the open question; none when none is open.
  const std::optional<std::vector<CameraAlbumCandidate>>& cameraQuestionCandidates() const {
    return state_.cameraQuestionCandidates;
  }
  bool cameraAlbumQuestionDue() const;
  // Marks the open question as shown, stores and notifies; nothing when no
  // question is open or it was shown already.
  Task<void> noteCameraAlbumQuestionAsked();
  // Takes the user's answer (none: a new camera album) and asks for a
  // "camera-album" run that applies it. False, changing nothing, when no
  // question is open or the id is not one of its choices.
  Task<bool> answerCameraAlbumQuestion(std::optional<std::string> albumId);

  // ---- Run rules -------------------------------------------------------------------

  static SyncUiErrorKind classifyApiError(const ApiException& error);
  static bool continuesAfterError(std::optional<SyncUiErrorKind> kind);
  // The tuning's continuation delay after a clean run or one with files too
  // large; four times it, at least 30 s, after any other outcome.
  static std::chrono::milliseconds continuationDelayFor(std::optional<SyncUiErrorKind> kind, const SyncTuning& tuning);
  std::chrono::milliseconds continuationDelayFor(std::optional<SyncUiErrorKind> kind) const;
  // The run that follows one that ended so, the first that applies: none
  // while paused; "queued" when asked for meanwhile; "continuation" when work
  // waits, the run moved something, the network lets it and the outcome
  // lets it go on (or it is the quota while page downloads wait);
  // "reconcile" after a clean run that started a reconcile.
  static std::optional<SyncFollowUp> followUpAfter(const SyncRunEndFacts& facts, const SyncTuning& tuning);
  // The reason of the last run admitted; empty before the first.
  const std::string& lastRunReason() const { return lastRunReason_; }

  bool accountUsable() const;
  bool awaitingLibrarySetup() const;
  bool canCheckRemoteStatus() const { return accountUsable() && !awaitingLibrarySetup(); }

 private:
  struct RunEnd;

  // Runs `reason` in the engine's own scope, not waited for.
  void requestRun(std::string reason);
  Task<void> runSync(std::string reason);
  Task<void> runSteps(const RunContext& run, const std::string& reason, RunEnd& end);
  Task<void> continuationSteps(const RunContext& run, RunEnd& end);
  Task<void> fullRunSteps(const RunContext& run, const std::string& reason, RunEnd& end);
  Task<void> recordFailure(const RunContext& run, SyncUiErrorKind kind);
  void finishRun(const RunEnd& end);
  std::optional<SyncUiErrorKind> stoppingOutcome(const RunBudget& budget);
  std::optional<SyncUiErrorKind> reportedOutcome() const;

  Task<void> loadNow();
  Task<void> sweepStaleCopyFiles();
  Task<void> sweepFolder(std::string folder);
  Task<void> cleanupStaleTempFiles();
  Task<std::vector<Album>> takeAlbums();
  Task<void> applyLibraryChanges(LibraryChanges& changes);
  Task<bool> networkAllowsSync();
  bool transfersAllowedNow() const;
  bool shouldScanLocalLibrary(const std::string& reason, const SyncTuning& tuning) const;
  void scheduleFollowUp(std::chrono::milliseconds delay, std::string reason);
  void restartPollingIfIntervalChanged();
  std::int64_t pollIntervalFor(const SyncTuning& tuning) const;
  SyncSessionIdentity identity() const;
  std::string authStateKey() const;
  void handleAuthChange();
  void handleSettingsChange();
  void handleTransportChange(NetworkTransport transport);
  // Writes the state when loaded and the box is usable; a failed write is
  // logged, never raised.
  Task<void> persistIfUsable();
  void persistInBackground();
  Task<void> noteAlbumDeletedNow(std::string albumId);
  Task<void> noteRestoredLocalFileNow(std::string path);
  Task<void> recordLocalMediaMovesNow(std::map<std::string, std::string> moves, std::string targetAlbumId);
  Task<void> recordLocalAlbumDirectoryMoveNow(std::string albumId, std::string oldPath, std::string newPath);
  // Before load: marks the library for a full scan and answers true.
  bool markedDirtyBeforeLoad();
  SyncTime now() const { return with_.now(); }

  SyncCollaborators with_;
  AppBoxOpener& boxes_;
  SyncEngineState state_;
  SyncStatePersistence persistence_;
  PushPhase push_;
  MediaMovesPhase moves_;
  ManifestPullPhase pull_;
  DownloadsPhase downloads_;
  ReconcilePhase reconcile_;
  AdoptionPhase adoption_;
  OwnStorageDeletionsPhase ownDeletions_;
  sigc::connection authListener_;
  sigc::connection settingsListener_;
  sigc::connection transportListener_;
  std::string lastRunReason_;
  // Held while `load` opens and reads the stored state.
  AsyncQueue storeOpening_;
  LifeGuard life_;
  // Last: its tasks go before the members they read.
  TaskScope tasks_;
};

}  // namespace lumarex
