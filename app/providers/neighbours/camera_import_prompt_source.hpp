/*
 * Separates the camera prompts from the import coordinator behind an interface of plain questions,
 * three requests and a change signal. One implementation forwards to the coordinator and the other
 * gives fixed answers for an app without the import, so a prompt can work the same way with
 * either. The questions answer at once and are read again when the signal fires; the requests
 * return tasks.
 */
#pragma once

#include <sigc++/sigc++.h>

#include <optional>
#include <string>

#include "core/task.hpp"
#include "services/camera_import/device_media_acquisition_service.hpp"

namespace lumarex {

// A declaration is enough here, since only a reference is held; the .cpp file that makes the calls
// includes the full class.
class CameraAcquisitionCoordinator;

// What the camera prompts read of the camera-roll import and ask of it.
class CameraImportPromptSource {
 public:
  virtual ~CameraImportPromptSource() = default;
  // Returned by reference, so an implementation must own or reach a signal that lives as long as
  // its listeners need it.
  virtual sigc::signal<void()>& signal_changed() = 0;

  virtual DeviceMediaAcquisitionPermissionStatus permissionStatus() const = 0;
  // Whether the permission status has been read yet.
  virtual bool permissionChecked() const = 0;
  virtual bool historyImportDialogReady() const = 0;
  virtual bool historyImportWaitsForDownload() const = 0;
  // There are three answers, yes, no and none, so none must not be read as no.
  virtual std::optional<bool> accountHasLibrary() const = 0;
  virtual std::optional<DeviceMediaHistoricalImportEstimate> historyImportEstimate() const = 0;
  virtual bool historyImportEstimateLoading() const = 0;
  virtual bool isProcessing() const = 0;
  virtual int importProgressDone() const = 0;
  // May be 0, as it is without an import, so check it before dividing the done count by it.
  virtual int importProgressTotal() const = 0;

  virtual Task<void> requestAccess() = 0;
  virtual Task<bool> openPermissionSettings() = 0;
  virtual Task<void> applyHistoryImportDecision(CameraHistoryImportDecision decision, std::string albumTitle) = 0;
};

// The library's import coordinator as such a source.
class CoordinatorPromptSource final : public CameraImportPromptSource {
 public:
  // Keeps the reference without owning it: the coordinator must outlive this object.
  explicit CoordinatorPromptSource(CameraAcquisitionCoordinator& coordinator) : coordinator_(coordinator) {}

  sigc::signal<void()>& signal_changed() override;
  DeviceMediaAcquisitionPermissionStatus permissionStatus() const override;
  bool permissionChecked() const override;
  bool historyImportDialogReady() const override;
  bool historyImportWaitsForDownload() const override;
  std::optional<bool> accountHasLibrary() const override;
  std::optional<DeviceMediaHistoricalImportEstimate> historyImportEstimate() const override;
  bool historyImportEstimateLoading() const override;
  bool isProcessing() const override;
  int importProgressDone() const override;
  int importProgressTotal() const override;
  Task<void> requestAccess() override;
  Task<bool> openPermissionSettings() override;
  Task<void> applyHistoryImportDecision(CameraHistoryImportDecision decision, std::string albumTitle) override;

 private:
  CameraAcquisitionCoordinator& coordinator_;
};

// The app without a camera-roll import: no access to ask for, nothing to
// import and no question to put, so no prompt ever shows.
class NoCameraImport final : public CameraImportPromptSource {
 public:
  sigc::signal<void()>& signal_changed() override { return changed_; }
  DeviceMediaAcquisitionPermissionStatus permissionStatus() const override {
    return DeviceMediaAcquisitionPermissionStatus::notSupported;
  }
  // True because the answer above is fixed: no read of the permission is still to come.
  bool permissionChecked() const override { return true; }
  bool historyImportDialogReady() const override { return false; }
  bool historyImportWaitsForDownload() const override { return false; }
  std::optional<bool> accountHasLibrary() const override { return std::nullopt; }
  std::optional<DeviceMediaHistoricalImportEstimate> historyImportEstimate() const override { return std::nullopt; }
  bool historyImportEstimateLoading() const override { return false; }
  bool isProcessing() const override { return false; }
  int importProgressDone() const override { return 0; }
  int importProgressTotal() const override { return 0; }
  Task<void> requestAccess() override { co_return; }
  Task<bool> openPermissionSettings() override { co_return false; }
  Task<void> applyHistoryImportDecision(CameraHistoryImportDecision, std::string) override { co_return; }

 private:
  // Exists so that signal_changed has something to return; nothing in this class emits it.
  sigc::signal<void()> changed_;
};

}  // namespace lumarex
