/*
 * Answers the camera-import questions with fixed results, except for exporting an asset, which
 * goes over a method channel and turns the reply into either an export record or an exception. The
 * estimate helpers judge from given counts and bytes whether a history import would fit, and treat
 * unusable figures as unknown.
 */
#include "services/camera_import/device_media_acquisition_service.hpp"

#include <stdexcept>

#include "core/trim_white_space.hpp"
#include "engine/app_host.hpp"
#include "services/library/platform_error.hpp"

namespace lumarex {

namespace {

// A null pointer, a non-string value and blank text all give none; other text comes back trimmed.
std::optional<std::string> nonBlankText(const engine::Value* value) {
  const auto* text = value ? value->getIf<std::string>() : nullptr;
  if (!text) return std::nullopt;
  const std::string_view trimmed = trimWhiteSpace(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

DeviceMediaAcquisitionExport DeviceMediaAcquisitionExport::fromValue(const engine::Value& map) {
  DeviceMediaAcquisitionExport result;
  const auto* name = map.find("name") ? map.find("name")->getIf<std::string>() : nullptr;
  // The blank test looks at the trimmed text, but the name is kept as sent: " a.jpg " keeps its
  // spaces, while the paths below lose theirs.
  result.asset.name = name && nonBlankText(map.find("name")) ? *name : "asset";
  result.asset.path = nonBlankText(map.find("path"));
  result.cleanupPath = nonBlankText(map.find("cleanupPath"));
  return result;
}

std::optional<std::int64_t> DeviceMediaHistoricalImportEstimate::remainingFreeBytes() const {
  if (estimatedBytes <= 0 || sizedAssetCount <= 0 || freeBytes < 0) return std::nullopt;
  // May be negative: 500 bytes free and 800 estimated give -300, which mayNotFit reports as true.
  // An unknown answer makes mayNotFit false.
  return freeBytes - estimatedBytes;
}

bool DeviceMediaHistoricalImportEstimate::isSizeEstimateComplete() const {
  // With 10 assets of which 9 are sized the estimate is incomplete, yet remainingFreeBytes still
  // uses it.
  return estimatedBytes > 0 && sizedAssetCount > 0 && sizedAssetCount >= assetCount;
}

bool DeviceMediaHistoricalImportEstimate::mayNotFit() const {
  const auto remaining = remainingFreeBytes();
  return remaining && *remaining < 0;
}

IoDeviceMediaAcquisitionService::IoDeviceMediaAcquisitionService() : channel_(engine::appMessenger(), kChannelName) {}

Task<std::vector<DeviceMediaAcquisitionAsset>> IoDeviceMediaAcquisitionService::scanForNewAssets() {
  co_return std::vector<DeviceMediaAcquisitionAsset>{};
}

Task<std::optional<DeviceMediaHistoricalImportEstimate>> IoDeviceMediaAcquisitionService::estimateHistoricalImport() {
  co_return std::nullopt;
}

Task<bool> IoDeviceMediaAcquisitionService::hasAcquisitionCursor() {
  co_return true;
}

Task<void> IoDeviceMediaAcquisitionService::acknowledgeImportedAssets(std::vector<std::string>, std::int64_t) {
  co_return;
}

Task<void> IoDeviceMediaAcquisitionService::resetAcquisition() {
  co_return;
}

Task<DeviceMediaAcquisitionExport> IoDeviceMediaAcquisitionService::exportAsset(std::string assetId) {
  engine::MethodResult result =
      co_await channel_.call("exportAsset", engine::Value::map({{engine::Value("assetId"), engine::Value(assetId)}}));
  // Tested first so that the channel's own error code and details reach the caller; the checks
  // after it throw plain runtime errors for an unhandled call and for a reply that is not a map.
  if (result.kind == engine::MethodResult::Kind::error)
    throw PlatformError(result.errorCode, result.errorMessage, result.errorDetails);
  if (!result.isSuccess()) throw std::runtime_error("exportAsset is not implemented");
  if (!result.value.getIf<engine::ValueMap>()) throw std::runtime_error("The requested asset could not be exported.");
  co_return DeviceMediaAcquisitionExport::fromValue(result.value);
}

Task<bool> IoDeviceMediaAcquisitionService::hasMediaLocationAccess() {
  co_return true;
}

Task<void> IoDeviceMediaAcquisitionService::stopMonitoring() {
  co_return;
}

std::unique_ptr<DeviceMediaAcquisitionService> createPlatformDeviceMediaAcquisitionService() {
  return std::make_unique<IoDeviceMediaAcquisitionService>();
}

}  // namespace lumarex
