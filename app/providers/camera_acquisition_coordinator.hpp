#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/change_notifier.hpp"
#include "core/clock.hpp"
#include "core/local_time.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "media/metadata/library_capture_index.hpp"
#include "services/camera_import/device_media_acquisition_service.hpp"
#include "storage/preferences/preferences_store.hpp"

namespace lumarex {

class AlbumRepository;
class AlbumsProvider;
class SettingsProvider;

enum class CameraImportOutcome { imported, assetMissing, assetFailed, deviceStorageFailed };

// What the import asks of the sync engine; set by the composition root
// once the sync engine exists. Unset answers: no account library known, no
// downloads from the account, and so nothing to wait for.
struct CameraAcquisitionSyncHooks {
  std::function<std::optional<bool>()> accountHasLibrary;
  std::function<bool()> libraryDownloadsFromAccount;
  std::function<bool()> accountLibraryDownloaded;
};

// Copies new photos and videos of a device's camera roll into the camera
// album, and the earlier camera history once into a history album. On the
// desktop there is no camera roll: the permission is always notSupported
// and no pass is ever scheduled, but the passes are the same code a
// platform with a camera roll runs. Lives on the loop's thread.
//
// The passes and the requests that wait (resume, suspend, reset) start when
// called and run in the coordinator's own scope: a pass copies into the
// library to its end while the coordinator lives, a caller that stops
// waiting does not cut a request short, and all of it ends when the
// coordinator goes.
class CameraAcquisitionCoordinator : public ChangeNotifier {
 public:
  using OpenPreferences = std::function<Task<std::shared_ptr<PreferencesStore>>()>;
  using CaptureIndexBuilder =
      std::function<Task<std::shared_ptr<metadata::LibraryCaptureIndex>>(std::vector<std::string> paths)>;

  struct Services {
    DeviceMediaAcquisitionService& device;
    AlbumRepository& albums;
    AlbumsProvider& albumsState;
    SettingsProvider& settings;
    OpenPreferences openPreferences;
    const Clock& clock;
    // The platform's current locale, for the history album's default title.
    std::function<std::string()> currentLocale;
    // buildLibraryCaptureIndex when unset.
    CaptureIndexBuilder buildCaptureIndex;
  };

  static constexpr const char* kFailureAttemptsKey = "camera.import_failure_attempts";
  static constexpr int kAttemptsPerProcess = 3;
  static constexpr int kAttemptsInAll = 15;
  static constexpr int kRefreshEvery = 10;

  explicit CameraAcquisitionCoordinator(Services services);
  ~CameraAcquisitionCoordinator() override;

  CameraAcquisitionSyncHooks& syncHooks() { return sync_; }

  Task<void> load();
  Task<void> resume();
  Task<void> suspend();
  Task<void> resetAcquisition();
  Task<bool> openPermissionSettings();
  void dispose();
  // The settings section's buttons and the history-import host's answer;
  // nothing to do without a camera roll.
  Task<void> requestAccess();
  Task<void> rescan();
  Task<void> applyHistoryImportDecision(CameraHistoryImportDecision decision, std::string historyAlbumTitle);

  // Starts one import pass now, or once after the running one. Only a
  // platform that monitors a camera roll calls it.
  void scheduleProcessing(std::string reason);

  DeviceMediaAcquisitionPermissionStatus permissionStatus() const { return permissionStatus_; }
  bool permissionChecked() const { return permissionChecked_; }
  bool isProcessing() const { return isProcessing_; }
  bool isRequestingAccess() const { return false; }
  int importProgressTotal() const { return importProgressTotal_; }
  int importProgressDone() const { return importProgressDone_; }
  const std::optional<localtime::Moment>& lastScanAt() const { return lastScanAt_; }
  int lastScanImported() const { return lastScanImported_; }
  int lastScanSkippedExisting() const { return lastScanSkippedExisting_; }
  bool lastScanFailed() const { return lastScanFailed_; }
  bool lastScanStorageFull() const { return lastScanStorageFull_; }
  bool historyImportDecisionPending() const { return historyImportDecisionPending_; }
  const std::optional<DeviceMediaHistoricalImportEstimate>& historyImportEstimate() const {
    return historyImportEstimate_;
  }
  bool historyImportEstimateLoading() const { return historyImportEstimateLoading_; }
  bool historyImportWaitingForLibrary() const { return historyImportWaitingForLibrary_; }
  bool canRescan() const;
  bool historyImportDialogReady() const;
  std::optional<bool> historyImportAccountHasLibrary() const;
  bool historyImportWaitsForDownload() const;

 private:
  struct PassCompletion;

  Task<void> resumeNow();
  Task<void> suspendNow();
  Task<void> resetAcquisitionNow();
  void setPermissionStatus(DeviceMediaAcquisitionPermissionStatus status);
  Task<bool> ensureMonitoringReady();
  Task<void> runPass(std::string reason);
  Task<void> processAvailableAssets(std::string reason);
  Task<bool> ensureHistoryImportDecision();
  Task<void> loadHistoryImportEstimate();
  Task<std::optional<std::string>> resolveWritableCameraAlbumId();
  Task<std::string> resolveHistoryAlbumId();
  Task<std::shared_ptr<metadata::LibraryCaptureIndex>> buildLibraryIndex();
  Task<CameraImportOutcome> importAsset(const DeviceMediaAcquisitionAsset& asset, std::optional<std::string> albumId,
                                        const std::string& reason);
  Task<void> refreshImportedAlbums(std::set<std::string>& changed, std::set<std::string>& known);
  void recordScanResult(bool failed, int imported, bool storageFull);
  bool accountLibraryDownloaded() const;

  using FailureCounts = std::map<std::string, std::int64_t>;
  Task<FailureCounts> readFailureCounts();
  Task<void> saveFailureCounts(const FailureCounts& counts);
  Task<std::int64_t> recordFailure(const std::string& assetId);
  Task<void> clearFailure(const std::string& assetId);
  Task<void> pruneFailures(const std::set<std::string>& assetIds);

  Services services_;
  CameraAcquisitionSyncHooks sync_;
  DeviceMediaAcquisitionPermissionStatus permissionStatus_ = DeviceMediaAcquisitionPermissionStatus::notSupported;
  bool permissionChecked_ = false;
  bool isProcessing_ = false;
  int importProgressTotal_ = 0;
  int importProgressDone_ = 0;
  std::optional<localtime::Moment> lastScanAt_;
  int lastScanImported_ = 0;
  int lastScanSkippedExisting_ = 0;
  bool lastScanFailed_ = false;
  bool lastScanStorageFull_ = false;
  bool historyImportDecisionPending_ = false;
  std::optional<DeviceMediaHistoricalImportEstimate> historyImportEstimate_;
  bool historyImportEstimateLoading_ = false;
  bool historyImportWaitingForLibrary_ = false;

  bool loaded_ = false;
  bool disposed_ = false;
  bool suspended_ = false;
  bool rescanRequested_ = false;
  bool monitoringActive_ = false;
  std::optional<bool> rememberedAccountHasLibrary_;
  std::shared_ptr<PassCompletion> runningPass_;
  std::map<std::string, int> attemptsThisProcess_;
  TaskScope tasks_;
};

}  // namespace lumarex
