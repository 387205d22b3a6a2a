/*
 * Brings new camera assets from the device into albums, one pass at a time. A request goes through
 * scheduleProcessing to runPass, which calls processAvailableAssets: settle the history question,
 * scan, sort by capture time, then import and acknowledge asset by asset. The flags suspended_ and
 * disposed_ are read between assets, so a pass ends at an asset boundary, and suspend waits for
 * that through the shared PassCompletion. Failures are counted in memory for this process and in
 * the preferences across runs, so a broken asset is retried for a while and then passed over. Here
 * load and ensureMonitoringReady report the acquisition as not supported, so resume schedules no
 * pass.
 */
#include "providers/camera_acquisition_coordinator.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/async.hpp"
#include "core/generation.hpp"
#include "core/log.hpp"
#include "core/main_context.hpp"
#include "l10n/app_localizations.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/settings_provider.hpp"
#include "repositories/albums/album_repository.hpp"
#include "services/library/device_storage_error.hpp"
#include "services/library/platform_error.hpp"

namespace lumarex {

namespace {

constexpr const char* kLogTag = "lumarex.camera_acquisition";

// The toolkit's information-level error report: a debug-log line.
void reportError(const std::string& context, const std::exception_ptr& error) {
  log::debug(std::string(kLogTag) + ": " + context + ": " + log::describe(error));
}

// Sorts an export error by what the pass has to do next. Full storage is tested first because it
// ends the whole pass, while the other two outcomes concern a single asset. The rethrow is how the
// type and code of a stored exception are reached; an error that is no PlatformError, or has
// another code, falls out of the try and counts as assetFailed.
CameraImportOutcome classifyImportError(const std::exception_ptr& error) {
  if (isDeviceStorageError(error)) return CameraImportOutcome::deviceStorageFailed;
  try {
    std::rethrow_exception(error);
  } catch (const PlatformError& platform) {
    if (platform.code() == "missing_asset" || platform.code() == "missing_resource")
      return CameraImportOutcome::assetMissing;
  } catch (...) {
  }
  return CameraImportOutcome::assetFailed;
}

}  // namespace

// The running pass, which suspend waits for. A waiter destroyed while it
// waits is forgotten: the step that would resume it finds it gone.
struct CameraAcquisitionCoordinator::PassCompletion {
  struct Waiter {
    std::coroutine_handle<> handle;
    LifeToken life;
  };
  bool done = false;
  std::vector<Waiter> waiters;

  void complete() {
    done = true;
    // The list is emptied before the waiters are walked, so each one is resumed at most once.
    // Resuming goes through a post instead of a direct call, so a waiter does not run in the
    // middle of runPass, which still has state to settle after this.
    for (auto& waiter : std::exchange(waiters, {})) {
      postTo(currentContextRef().get(), [waiter] {
        if (waiter.life) waiter.handle.resume();
      });
    }
  }
  class Awaiter {
   public:
    explicit Awaiter(std::shared_ptr<PassCompletion> pass) : pass_(std::move(pass)) {}
    Awaiter(const Awaiter&) = delete;
    Awaiter& operator=(const Awaiter&) = delete;
    bool await_ready() const noexcept { return pass_->done; }
    // The token is tied to the guard inside this awaiter, which lives in the frame of the waiting
    // coroutine. If that frame is destroyed, the guard goes with it and the posted step does not
    // touch the handle.
    void await_suspend(std::coroutine_handle<> waiter) { pass_->waiters.push_back({waiter, life_.token()}); }
    void await_resume() const noexcept {}

   private:
    // Shared, because runPass lets go of its own pointer as it completes the pass, while a waiter
    // may still need the object.
    std::shared_ptr<PassCompletion> pass_;
    LifeGuard life_;
  };
};

CameraAcquisitionCoordinator::CameraAcquisitionCoordinator(Services services) : services_(std::move(services)) {
  // Without a builder from the caller the library's own one is used, so buildLibraryIndex can call
  // it without a check.
  if (!services_.buildCaptureIndex) services_.buildCaptureIndex = metadata::buildLibraryCaptureIndex;
}

CameraAcquisitionCoordinator::~CameraAcquisitionCoordinator() = default;

void CameraAcquisitionCoordinator::setPermissionStatus(DeviceMediaAcquisitionPermissionStatus status) {
  // The first call has to notify even when the status equals the field's initial value: "checked
  // and not supported" differs from "not checked yet". After that only a real change notifies.
  if (permissionChecked_ && permissionStatus_ == status) return;
  permissionStatus_ = status;
  permissionChecked_ = true;
  notifyListeners();
}

Task<void> CameraAcquisitionCoordinator::load() {
  // A load during a suspension leaves loaded_ false, so that resumeNow can make up for it.
  if (loaded_ || disposed_ || suspended_) co_return;
  loaded_ = true;
  setPermissionStatus(DeviceMediaAcquisitionPermissionStatus::notSupported);
}

Task<bool> CameraAcquisitionCoordinator::ensureMonitoringReady() {
  // No camera roll to watch here.
  setPermissionStatus(DeviceMediaAcquisitionPermissionStatus::notSupported);
  co_return false;
}

Task<void> CameraAcquisitionCoordinator::resume() {
  return tasks_.run(resumeNow(), "Resuming the camera import failed");
}

Task<void> CameraAcquisitionCoordinator::suspend() {
  return tasks_.run(suspendNow(), "Suspending the camera import failed");
}

Task<void> CameraAcquisitionCoordinator::resetAcquisition() {
  return tasks_.run(resetAcquisitionNow(), "Resetting the camera import failed");
}

Task<void> CameraAcquisitionCoordinator::resumeNow() {
  if (disposed_) co_return;
  // Cleared before load is called, since load returns at once while suspended_ is set.
  const bool wasSuspended = std::exchange(suspended_, false);
  if (!loaded_) {
    co_await load();
    co_return;
  }
  // A resume without a suspension before it does nothing once loaded, so repeated calls do not
  // pile up scans.
  if (wasSuspended) {
    const bool ready = co_await ensureMonitoringReady();
    if (ready) scheduleProcessing("session-resumed");
  }
}

Task<void> CameraAcquisitionCoordinator::suspendNow() {
  if (disposed_) co_return;
  // Both flags are set before the first wait. The running pass sees suspended_ at its next asset
  // and leaves its loop, and dropping rescanRequested_ keeps runPass from queueing a follow-up for
  // it.
  suspended_ = true;
  rescanRequested_ = false;
  if (monitoringActive_) {
    // Cleared before the wait, so that a dispose or a second suspend arriving meanwhile does not
    // stop the watch again.
    monitoringActive_ = false;
    try {
      co_await services_.device.stopMonitoring();
    } catch (...) {
      log::debug(std::string(kLogTag) + ": stopping the camera roll watch failed");
    }
  }
  // The asset in progress is finished first, along with the album refresh and scan result that
  // close the pass. The local copy keeps the completion alive after runPass has reset the member.
  if (auto pass = runningPass_) co_await PassCompletion::Awaiter(pass);
  notifyListeners();
}

Task<void> CameraAcquisitionCoordinator::resetAcquisitionNow() {
  if (disposed_) co_return;
  // Comes first and outside a try: if the device refuses, the error reaches the caller and the
  // counts and settings below stay as they were. A failure to clear the stored counts, by
  // contrast, is only logged.
  co_await services_.device.resetAcquisition();
  attemptsThisProcess_.clear();
  try {
    auto store = co_await services_.openPreferences();
    co_await store->remove(kFailureAttemptsKey);
  } catch (...) {
    log::debug(std::string(kLogTag) + ": the failed import attempts could not be forgotten");
  }
  // With no decision stored, the next pass goes back to the cursor check in
  // ensureHistoryImportDecision, and asks again if the device has no cursor.
  co_await services_.settings.setCameraHistoryImportDecision(std::nullopt);
  co_await services_.settings.setCameraAlbumId(std::nullopt);
  historyImportDecisionPending_ = false;
  historyImportEstimate_.reset();
  notifyListeners();
}

Task<bool> CameraAcquisitionCoordinator::openPermissionSettings() {
  co_return false;
}

void CameraAcquisitionCoordinator::dispose() {
  if (disposed_) return;
  disposed_ = true;
  if (monitoringActive_) {
    monitoringActive_ = false;
    // Runs to its end on its own: the device stops watching even as the coordinator goes.
    spawn(services_.device.stopMonitoring(), "Stopping the camera roll watch failed");
  }
}

Task<void> CameraAcquisitionCoordinator::requestAccess() {
  co_return;
}

Task<void> CameraAcquisitionCoordinator::rescan() {
  co_return;
}

Task<void> CameraAcquisitionCoordinator::applyHistoryImportDecision(CameraHistoryImportDecision, std::string) {
  co_return;
}

bool CameraAcquisitionCoordinator::canRescan() const {
  return permissionStatus_ == DeviceMediaAcquisitionPermissionStatus::authorized ||
         permissionStatus_ == DeviceMediaAcquisitionPermissionStatus::limited;
}

std::optional<bool> CameraAcquisitionCoordinator::historyImportAccountHasLibrary() const {
  return sync_.accountHasLibrary ? sync_.accountHasLibrary() : std::nullopt;
}

bool CameraAcquisitionCoordinator::historyImportDialogReady() const {
  // An empty answer means it is not yet known whether the account has a library, so the dialog
  // waits for either true or false.
  return historyImportDecisionPending_ && historyImportAccountHasLibrary().has_value();
}

bool CameraAcquisitionCoordinator::historyImportWaitsForDownload() const {
  return sync_.libraryDownloadsFromAccount && sync_.libraryDownloadsFromAccount();
}

bool CameraAcquisitionCoordinator::accountLibraryDownloaded() const {
  // Without a hook there is no download to wait for, so the answer is true; a false here would
  // hold back the historical import for good.
  return sync_.accountLibraryDownloaded ? sync_.accountLibraryDownloaded() : true;
}

void CameraAcquisitionCoordinator::scheduleProcessing(std::string reason) {
  if (disposed_ || suspended_) return;
  // Requests made during a pass collapse into one flag. Three calls while "session-resumed" runs
  // lead to a single further pass, named "session-resumed-queued"; their own reasons are dropped.
  if (runningPass_) {
    rescanRequested_ = true;
    return;
  }
  isProcessing_ = true;
  // Set before the task starts, so that a suspend or another request finds the pass from its first
  // step on.
  runningPass_ = std::make_shared<PassCompletion>();
  tasks_.start(runPass(std::move(reason)), "Camera import pass failed");
}

Task<void> CameraAcquisitionCoordinator::runPass(std::string reason) {
  // The error is kept and handled after the try, so a failed pass still reaches the steps below
  // that release waiters and clear the running state. Skipping them would leave suspend waiting
  // and block later passes.
  std::exception_ptr failure;
  try {
    co_await processAvailableAssets(reason);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    recordScanResult(true, 0, false);
    reportError("while processing device camera acquisition assets", failure);
  }
  // The member has to be empty before scheduleProcessing is called below; otherwise that call
  // would merely set the flag again and start nothing.
  auto pass = std::exchange(runningPass_, nullptr);
  pass->complete();
  isProcessing_ = false;
  notifyListeners();
  if (rescanRequested_ && !disposed_ && !suspended_) {
    rescanRequested_ = false;
    scheduleProcessing(reason + "-queued");
  }
}

void CameraAcquisitionCoordinator::recordScanResult(bool failed, int imported, bool storageFull) {
  lastScanAt_ = localtime::fromClock(services_.clock.now());
  lastScanImported_ = imported;
  lastScanFailed_ = failed;
  lastScanStorageFull_ = storageFull;
  notifyListeners();
}

Task<void> CameraAcquisitionCoordinator::processAvailableAssets(std::string reason) {
  // False means the user still has to decide. The pass then ends without a scan, and the last scan
  // result stays as it was.
  if (!co_await ensureHistoryImportDecision()) co_return;
  auto assets = co_await services_.device.scanForNewAssets();
  if (assets.empty()) {
    recordScanResult(false, 0, false);
    co_return;
  }
  // Oldest first, with the id settling ties, so that acknowledgements move forward in time and the
  // order is the same on each scan.
  std::stable_sort(assets.begin(), assets.end(), [](const auto& a, const auto& b) {
    return a.createdAtMs != b.createdAtMs ? a.createdAtMs < b.createdAtMs : a.id < b.id;
  });
  std::set<std::string> ids;
  for (const auto& asset : assets) ids.insert(asset.id);
  // Counts of assets that the scan no longer offers are dropped, so the stored map does not grow
  // without end.
  co_await pruneFailures(ids);
  std::set<std::string> known;
  for (const auto& album : services_.albumsState.albums()) known.insert(album.id);

  const auto cutoff = services_.settings.cameraHistoryImportCutoff();
  // Strictly before the cutoff: with a cutoff of 5000, an asset at 4999 is historical and one at
  // 5000 is not. Without a cutoff nothing is historical.
  const auto historical = [&](const DeviceMediaAcquisitionAsset& asset) {
    return cutoff && asset.createdAtMs < *cutoff;
  };
  std::shared_ptr<metadata::LibraryCaptureIndex> index;
  std::optional<std::string> historyAlbum;
  if (std::any_of(assets.begin(), assets.end(), historical)) {
    // The index can only recognise what is already in the local library, so building it before the
    // download is complete would import copies. One historical asset is enough to hold back the
    // whole pass, newer assets included, since the acknowledgements go in time order.
    if (!accountLibraryDownloaded()) {
      historyImportWaitingForLibrary_ = true;
      notifyListeners();
      co_return;
    }
    historyImportWaitingForLibrary_ = false;
    index = co_await buildLibraryIndex();
    historyAlbum = co_await resolveHistoryAlbumId();
  } else {
    historyImportWaitingForLibrary_ = false;
  }
  const auto cameraAlbum = co_await resolveWritableCameraAlbumId();

  importProgressTotal_ = static_cast<int>(assets.size());
  importProgressDone_ = 0;
  notifyListeners();

  bool failed = false, storageFull = false;
  int imported = 0, importedSinceRefresh = 0, claimedCount = 0;
  std::set<std::string> changed;
  std::optional<std::int64_t> acknowledgedAt;
  std::vector<std::string> acknowledgedIds;
  for (const auto& asset : assets) {
    // Leaving the loop here still runs the closing steps below, so what was imported so far is
    // refreshed and recorded.
    if (suspended_ || disposed_) break;
    // An asset that used up its tries in this process stops the pass before it, and later assets
    // wait behind it rather than being acknowledged past it.
    if (attemptsThisProcess_[asset.id] >= kAttemptsPerProcess) {
      failed = true;
      break;
    }
    const bool isHistorical = historical(asset);
    const bool claimed = isHistorical && index && index->claim(metadata::CaptureFingerprint::fromDeviceAsset(asset));
    const std::optional<std::string> target = isHistorical ? historyAlbum : cameraAlbum;
    // A historical asset that the index claims is already in the library: it is not exported, but
    // it is acknowledged like an import. It adds to claimedCount and not to the number imported.
    const CameraImportOutcome outcome =
        claimed ? CameraImportOutcome::imported : co_await importAsset(asset, target, reason);
    if (outcome == CameraImportOutcome::deviceStorageFailed) {
      failed = true;
      storageFull = true;
      break;
    }
    bool stop = false;
    if (claimed) {
      // A missing asset cannot be imported by trying again, so its counts are cleared and it is
      // acknowledged without marking the scan as failed.
      ++claimedCount;
    } else if (outcome == CameraImportOutcome::assetMissing) {
      attemptsThisProcess_.erase(asset.id);
      co_await clearFailure(asset.id);
    } else if (outcome == CameraImportOutcome::imported) {
      attemptsThisProcess_.erase(asset.id);
      co_await clearFailure(asset.id);
      ++imported;
      ++importedSinceRefresh;
      if (target) changed.insert(*target);
    } else {
      ++attemptsThisProcess_[asset.id];
      const std::int64_t attempts = co_await recordFailure(asset.id);
      failed = true;
      // Below the overall limit the pass stops before the acknowledgement, so the asset is not
      // passed over. At the limit its counts are cleared and the code goes on to acknowledge it,
      // so one broken asset does not block the ones after it; the scan is still reported as
      // failed.
      if (attempts < kAttemptsInAll) {
        stop = true;
      } else {
        attemptsThisProcess_.erase(asset.id);
        co_await clearFailure(asset.id);
      }
    }
    if (stop) break;
    // Assets may share a capture time, so each call carries the ids done so far at that time. For
    // A and B at 1000 and C at 2000 the calls are {A} at 1000, {A, B} at 1000 and {C} at 2000.
    if (acknowledgedAt && *acknowledgedAt == asset.createdAtMs) {
      acknowledgedIds.push_back(asset.id);
    } else {
      acknowledgedIds = {asset.id};
    }
    acknowledgedAt = asset.createdAtMs;
    co_await services_.device.acknowledgeImportedAssets(acknowledgedIds, asset.createdAtMs);
    ++importProgressDone_;
    notifyListeners();
    if (importedSinceRefresh >= kRefreshEvery) {
      co_await refreshImportedAlbums(changed, known);
      importedSinceRefresh = 0;
    }
    co_await yieldToLoop();
  }
  importProgressTotal_ = 0;
  importProgressDone_ = 0;
  if (importedSinceRefresh > 0) co_await refreshImportedAlbums(changed, known);
  lastScanSkippedExisting_ = claimedCount;
  recordScanResult(failed, imported, storageFull);
}

// Exports one asset, adds it to the album and deletes the exported copy whatever the outcome. The
// asset and the reason are references, so the caller has to await this directly while both are
// alive.
Task<CameraImportOutcome> CameraAcquisitionCoordinator::importAsset(const DeviceMediaAcquisitionAsset& asset,
                                                                    std::optional<std::string> albumId,
                                                                    const std::string& reason) {
  const std::string context = "while importing " + asset.id + " from " + reason;
  DeviceMediaAcquisitionExport exported;
  try {
    exported = co_await services_.device.exportAsset(asset.id);
  } catch (...) {
    const auto outcome = classifyImportError(std::current_exception());
    if (outcome == CameraImportOutcome::assetFailed) reportError(context, std::current_exception());
    co_return outcome;
  }
  // A handler cannot contain co_await, so the error is held here until the exported copy has been
  // removed.
  std::exception_ptr failure;
  try {
    const auto result = co_await services_.albums.addCameraCapture(exported.asset, albumId);
    // Without a target the repository's answer names the album, and its id is stored so that later
    // passes resolve to it.
    if (!albumId) co_await services_.settings.setCameraAlbumId(result.album.id);
  } catch (...) {
    failure = std::current_exception();
  }
  if (exported.cleanupPath && !exported.cleanupPath->empty()) {
    try {
      co_await services_.albums.deleteLocalFile(*exported.cleanupPath);
    } catch (...) {
      log::debug(std::string(kLogTag) + ": the exported copy could not be deleted");
    }
  }
  if (!failure) co_return CameraImportOutcome::imported;
  if (isDeviceStorageError(failure)) co_return CameraImportOutcome::deviceStorageFailed;
  reportError(context, failure);
  co_return CameraImportOutcome::assetFailed;
}

Task<bool> CameraAcquisitionCoordinator::ensureHistoryImportDecision() {
  // Either decision lets the pass go ahead; the two are not told apart here. An unset or different
  // value falls through to the cursor check.
  const auto& decision = services_.settings.cameraHistoryImportDecision();
  if (decision == "import" || decision == "skip") {
    if (historyImportDecisionPending_) {
      historyImportDecisionPending_ = false;
      notifyListeners();
    }
    co_return true;
  }
  // An existing cursor counts as consent to import, and is stored so that the question is not put
  // later.
  if (co_await services_.device.hasAcquisitionCursor()) {
    co_await services_.settings.setCameraHistoryImportDecision(std::string("import"));
    co_return true;
  }
  if (!historyImportDecisionPending_) {
    historyImportDecisionPending_ = true;
    notifyListeners();
  }
  // Started, not awaited: the pass can end while the device is still counting, and the dialog gets
  // the number through a notification.
  tasks_.start(loadHistoryImportEstimate(), "The camera history estimate failed");
  co_return false;
}

Task<void> CameraAcquisitionCoordinator::loadHistoryImportEstimate() {
  // Each undecided pass comes through here, so a count that is running or already known is not
  // asked for again. After a failure both are unset, and the next such pass tries once more.
  if (historyImportEstimateLoading_ || historyImportEstimate_) co_return;
  historyImportEstimateLoading_ = true;
  try {
    auto estimate = co_await services_.device.estimateHistoricalImport();
    if (disposed_) {
      historyImportEstimateLoading_ = false;
      co_return;
    }
    historyImportEstimate_ = estimate;
    notifyListeners();
  } catch (...) {
    // The estimate stays unknown.
  }
  historyImportEstimateLoading_ = false;
}

Task<std::optional<std::string>> CameraAcquisitionCoordinator::resolveWritableCameraAlbumId() {
  const auto id = services_.settings.cameraAlbumId();
  if (!id || id->empty()) co_return std::nullopt;
  const auto album = services_.albumsState.albumById(*id);
  // An album that is gone, or is shared without the right to edit, is forgotten. The empty answer
  // makes importAsset store the id of the album that the next capture lands in.
  if (!album || (album->shared && !album->canEditMedia)) {
    co_await services_.settings.setCameraAlbumId(std::nullopt);
    co_return std::nullopt;
  }
  co_return album->id;
}

Task<std::string> CameraAcquisitionCoordinator::resolveHistoryAlbumId() {
  std::string title;
  if (const auto& stored = services_.settings.cameraHistoryAlbumTitle(); stored && !stored->empty())
    title = *stored;
  else
    title = lookupAppLocalizations(services_.currentLocale ? services_.currentLocale() : std::string("en"))
                .cameraHistoryAlbumNamePhone();
  const std::string storedId = services_.settings.cameraHistoryAlbumId().value_or("");
  const Album album = co_await services_.albums.ensureOwnImportAlbum(storedId, title);
  // The id is written only if the repository answered with another album than the stored one, as
  // on the first import, when the stored id is empty.
  if (album.id != storedId) co_await services_.settings.setCameraHistoryAlbumId(album.id);
  co_return album.id;
}

Task<std::shared_ptr<metadata::LibraryCaptureIndex>> CameraAcquisitionCoordinator::buildLibraryIndex() {
  std::vector<std::string> paths;
  for (const auto& album : co_await services_.albums.loadAlbums()) {
    // Albums shared by others do not count as the user's library, so a photo found only there is
    // still imported. An album the user owns and shares does count.
    if (album.shared && album.sharedRole != AlbumShareRole::owner) continue;
    for (const auto& item : co_await services_.albums.loadAlbumMedia(album.id))
      if (!item.path.empty()) paths.push_back(item.path);
  }
  co_return co_await services_.buildCaptureIndex(std::move(paths));
}

Task<void> CameraAcquisitionCoordinator::refreshImportedAlbums(std::set<std::string>& changed,
                                                               std::set<std::string>& known) {
  // A full refresh is needed when an import went to an album the state did not know, or when no
  // target was named and the set is empty. The ids become known afterwards, so the next refresh in
  // the same pass can be a partial one.
  const bool full = changed.empty() || std::any_of(changed.begin(), changed.end(),
                                                   [&](const std::string& id) { return !known.contains(id); });
  const auto hooks = services_.albumsState.hooks().onLocalLibraryChanged;
  co_await services_.albumsState.applyRemoteLibraryChanges(full, changed);
  known.insert(changed.begin(), changed.end());
  if (hooks) hooks("camera-imported");
}

// --- Persisted failure counts. ---

Task<CameraAcquisitionCoordinator::FailureCounts> CameraAcquisitionCoordinator::readFailureCounts() {
  auto store = co_await services_.openPreferences();
  FailureCounts counts;
  const auto text = store->getString(kFailureAttemptsKey);
  if (!text) co_return counts;
  // With exceptions turned off, broken text gives a discarded value, which is no object, so
  // damaged data reads as no failures.
  const auto json = nlohmann::json::parse(*text, nullptr, false);
  if (!json.is_object()) co_return counts;
  // Entries that are not numbers are skipped and fractions are cut: {"a": 2, "b": 1.9, "c": "x"}
  // gives a = 2 and b = 1.
  for (const auto& [id, value] : json.items())
    if (value.is_number())
      counts[id] =
          value.is_number_integer() ? value.get<std::int64_t>() : static_cast<std::int64_t>(value.get<double>());
  co_return counts;
}

Task<void> CameraAcquisitionCoordinator::saveFailureCounts(const FailureCounts& counts) {
  auto store = co_await services_.openPreferences();
  // An empty map removes the key instead of storing an empty object; reading treats both alike.
  if (counts.empty()) {
    co_await store->remove(kFailureAttemptsKey);
    co_return;
  }
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [id, count] : counts) json[id] = count;
  co_await store->set(kFailureAttemptsKey, json.dump());
}

// Adds one to the stored count and returns the new value, which is 1 for an asset not seen failing
// before. An error from the preferences is not caught here and ends the pass in runPass.
Task<std::int64_t> CameraAcquisitionCoordinator::recordFailure(const std::string& assetId) {
  auto counts = co_await readFailureCounts();
  const std::int64_t count = ++counts[assetId];
  co_await saveFailureCounts(counts);
  co_return count;
}

Task<void> CameraAcquisitionCoordinator::clearFailure(const std::string& assetId) {
  auto counts = co_await readFailureCounts();
  // Runs after each successful import, so the preferences are written only if there was a count to
  // remove.
  if (counts.erase(assetId) > 0) co_await saveFailureCounts(counts);
}

Task<void> CameraAcquisitionCoordinator::pruneFailures(const std::set<std::string>& assetIds) {
  auto counts = co_await readFailureCounts();
  const auto before = counts.size();
  std::erase_if(counts, [&](const auto& entry) { return !assetIds.contains(entry.first); });
  if (counts.size() != before) co_await saveFailureCounts(counts);
}

}  // namespace lumarex
