#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "engine/method_channel.hpp"
#include "engine/value.hpp"
#include "media/library/device_media_asset.hpp"
#include "models/imported_asset.hpp"

namespace lumarex {

enum class DeviceMediaAcquisitionPermissionStatus { notSupported, notDetermined, denied, limited, authorized };

// The answer of the history-import question.
enum class CameraHistoryImportDecision { importAll, onlyNew };

// One exported asset: the file to import and a temporary copy to delete
// after the import.
struct DeviceMediaAcquisitionExport {
  ImportedAsset asset;
  std::optional<std::string> cleanupPath;

  // From the channel's map: "name" (kept when non-blank, else "asset"),
  // "path" and "cleanupPath" (trimmed; none when blank).
  static DeviceMediaAcquisitionExport fromValue(const engine::Value& map);
  bool operator==(const DeviceMediaAcquisitionExport&) const = default;
};

// What importing the camera history would take.
struct DeviceMediaHistoricalImportEstimate {
  std::int64_t assetCount = 0;
  // Assets whose size is known.
  std::int64_t sizedAssetCount = 0;
  std::int64_t estimatedBytes = 0;
  std::int64_t freeBytes = 0;

  std::optional<std::int64_t> remainingFreeBytes() const;
  bool isSizeEstimateComplete() const;
  bool mayNotFit() const;
  bool operator==(const DeviceMediaHistoricalImportEstimate&) const = default;
};

// The device side of the camera-roll import.
class DeviceMediaAcquisitionService {
 public:
  virtual ~DeviceMediaAcquisitionService() = default;
  // The assets not yet acknowledged.
  virtual Task<std::vector<DeviceMediaAcquisitionAsset>> scanForNewAssets() = 0;
  virtual Task<std::optional<DeviceMediaHistoricalImportEstimate>> estimateHistoricalImport() = 0;
  // Whether the device already keeps a cursor of acknowledged assets.
  virtual Task<bool> hasAcquisitionCursor() = 0;
  // Moves the cursor past the assets made at `createdAtMs`.
  virtual Task<void> acknowledgeImportedAssets(std::vector<std::string> assetIds, std::int64_t createdAtMs) = 0;
  virtual Task<void> resetAcquisition() = 0;
  virtual Task<DeviceMediaAcquisitionExport> exportAsset(std::string assetId) = 0;
  // Whether positions in device media may be read.
  virtual Task<bool> hasMediaLocationAccess() = 0;
  virtual Task<void> stopMonitoring() = 0;
};

// The desktop's service: no camera roll, so no new assets, no estimate and
// a cursor that is always there. An export would go over the channel
// "lumarex/device_media_acquisition", which this runner does not serve.
class IoDeviceMediaAcquisitionService final : public DeviceMediaAcquisitionService {
 public:
  static constexpr const char* kChannelName = "lumarex/device_media_acquisition";

  IoDeviceMediaAcquisitionService();

  Task<std::vector<DeviceMediaAcquisitionAsset>> scanForNewAssets() override;
  Task<std::optional<DeviceMediaHistoricalImportEstimate>> estimateHistoricalImport() override;
  Task<bool> hasAcquisitionCursor() override;
  Task<void> acknowledgeImportedAssets(std::vector<std::string> assetIds, std::int64_t createdAtMs) override;
  Task<void> resetAcquisition() override;
  Task<DeviceMediaAcquisitionExport> exportAsset(std::string assetId) override;
  Task<bool> hasMediaLocationAccess() override;
  Task<void> stopMonitoring() override;

 private:
  engine::MethodChannel channel_;
};

std::unique_ptr<DeviceMediaAcquisitionService> createPlatformDeviceMediaAcquisitionService();

}  // namespace lumarex
