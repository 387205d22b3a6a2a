/*
 * Passes each question and request of the camera prompts straight to the import coordinator,
 * keeping no copy of its state. An answer is therefore the coordinator's at the moment of the
 * call, and a prompt that wants to stay current asks again when the signal fires.
 */
#include "providers/neighbours/camera_import_prompt_source.hpp"

#include "providers/camera_acquisition_coordinator.hpp"

namespace lumarex {

sigc::signal<void()>& CoordinatorPromptSource::signal_changed() {
  // This is the coordinator's own signal, so a handler connected here stays connected when this
  // adapter goes away.
  return coordinator_.signal_changed();
}
DeviceMediaAcquisitionPermissionStatus CoordinatorPromptSource::permissionStatus() const {
  return coordinator_.permissionStatus();
}

bool CoordinatorPromptSource::permissionChecked() const {
  return coordinator_.permissionChecked();
}
bool CoordinatorPromptSource::historyImportDialogReady() const {
  return coordinator_.historyImportDialogReady();
}
bool CoordinatorPromptSource::historyImportWaitsForDownload() const {
  return coordinator_.historyImportWaitsForDownload();
}
std::optional<bool> CoordinatorPromptSource::accountHasLibrary() const {
  return coordinator_.historyImportAccountHasLibrary();
}
std::optional<DeviceMediaHistoricalImportEstimate> CoordinatorPromptSource::historyImportEstimate() const {
  return coordinator_.historyImportEstimate();
}
bool CoordinatorPromptSource::historyImportEstimateLoading() const {
  return coordinator_.historyImportEstimateLoading();
}
bool CoordinatorPromptSource::isProcessing() const {
  return coordinator_.isProcessing();
}
int CoordinatorPromptSource::importProgressDone() const {
  return coordinator_.importProgressDone();
}
int CoordinatorPromptSource::importProgressTotal() const {
  return coordinator_.importProgressTotal();
}
Task<void> CoordinatorPromptSource::requestAccess() {
  // The coordinator's task is handed on without a coroutine around it, so its result and its
  // errors reach whoever awaits it unchanged.
  return coordinator_.requestAccess();
}
Task<bool> CoordinatorPromptSource::openPermissionSettings() {
  return coordinator_.openPermissionSettings();
}
Task<void> CoordinatorPromptSource::applyHistoryImportDecision(CameraHistoryImportDecision decision,
                                                               std::string albumTitle) {
  return coordinator_.applyHistoryImportDecision(decision, std::move(albumTitle));
}

}  // namespace lumarex
